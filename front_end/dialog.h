// Dialog, the help window: the Newick input and the three branch-length options, each told in
// a text with a picture.
#pragma once

#include "front_end/controls.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QPushButton;

namespace twigsnip {

inline constexpr const char* kNewickHelpText =
    "TWIGSNIP creates a subtree from a tree formatted in NEWICK format. \r\n"
    " For instance, the phylogeney to the right in NEWICK is as follows:\r\n"
    "(B:1.2,D:3,(A:1.8,C:1.3,E:1.6):1);\r\n";
inline constexpr const char* kBranchLengthHelpText =
    "In addition, TWIGSNIP can create subtrees with arbitrary scaling among internode branch-lengths (see Figure "
    "below), following: a) the speciation model of evolution (all intervening nodes scaled to a distance of 1.0) "
    "and b) Pagel's (1992) method (all taxa lined up with internode branch segments set to one).\r\n";

class Dialog : public QDialog {
  Q_OBJECT

 public:
  // A window of its own (no parent), so that it keeps the program running while it is open;
  // it is destroyed when closed.
  Dialog();

  std::array<QGroupBox*, 2> Frame1;
  std::array<TextBox*, 2> Text1;
  PictureBox* Image2;
  std::array<PictureBox*, 1> Image1;
  QPushButton* OKButton;

  void OKButton_Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace twigsnip
