// frmAbout, the about box: the program's icon, title and version, and who makes it.
#pragma once

#include "front_end/controls.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace twigsnip {

// The author block: five centred lines naming the project, never a person.
inline constexpr const char* kAuthorBlock =
    "the twigsnip developers\r\n"
    "the heartwood project\r\n"
    "phylogenetic tree pruning\r\n"
    "Include or exclude taxa\r\n"
    "from trees in Newick format\r\n";

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  // A window of its own (no parent), destroyed when closed.
  frmAbout();

  PictureBox* picIcon;
  QLabel* lblTitle;
  QLabel* Label1;
  TextBox* Text1;
  std::array<LineControl*, 1> Line1;
  QPushButton* cmdOK;

  void cmdOK_Click();
};

}  // namespace twigsnip
