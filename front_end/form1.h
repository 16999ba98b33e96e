// Form1, twigsnip's main window: the tree and taxa boxes with their live checks, include or
// exclude, the branch-length options whose pick runs the engine, and the result box.
#pragma once

#include "front_end/controls.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QRadioButton;

namespace twigsnip {

class Dialog;
class frmAbout;

// The texts the window shows and sends.
inline constexpr const char* kFormCaption = "TWIGSNIP | the twigsnip developers - version 5.0";
inline constexpr const char* kProgramTitle = "twigsnip";
inline constexpr const char* kExampleTree = "(A:1,(B:2,(C:1,D:1):1):1);";
inline constexpr const char* kExampleTaxa = "A\r\nD";
inline constexpr const char* kExampleResult = "(A:1,D:3);";

// The engine's taxa argument for the taxa box's text: "(" + the text in which each CR or LF
// becomes "," and the character after it is passed over + ")".
QString BuildTaxaArgument(const QString& taxa_text);

// The branch-length code for an option text ("0", "2" or "1"), or an empty text for any other.
QString BranchLengthCode(const QString& option_text);

// What is known of an engine that could not be started.
struct EngineStartFailure {
  int error = 0;                     // the start's errno
  qint64 tree_bytes = 0;             // the tree and the taxa argument, as passed to the engine
  qint64 taxa_bytes = 0;
  qint64 max_argument_bytes = 0;     // the most one argument may hold
  qint64 argument_space_used = 0;    // the engine's path, arguments and the environment together
  qint64 argument_space_limit = 0;   // and the room they share
  QString folder;                    // the temporary folder that holds the engine's file
  bool folder_forbids_programs = false;
};

// The result box's text for an engine that could not be started. Arguments too large (E2BIG)
// and a temporary folder where programs may not run (EACCES there) tell what happened and what
// to do; any other failure gives "Failed to create process, check the path of the command line.".
QString EngineStartFailureText(const EngineStartFailure& failure);

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // The help and about windows while they are loaded.
  Dialog* HelpWindow() const;
  frmAbout* AboutWindow() const;

  // Controls, named as the window's developers know them.
  QLabel* Label3;
  PictureBox* Image3;
  LineControl* Line2;
  PictureBox* Image5;
  PictureBox* Image6;
  PictureBox* Image7;
  std::array<QLabel*, 5> Label1;
  std::array<PictureBox*, 3> Image1;
  std::array<PictureBox*, 3> Image2;
  PictureBox* Image4;
  TextBox* Text3;
  QRadioButton* Option1;  // Option1(0), "include"
  QRadioButton* Option2;  // Option2(1), "exclude"
  LineControl* Line1;
  TextBox* Text2;
  std::array<QLabel*, 2> Label2;
  TextBox* Text4;
  QComboBox* Combo1;
  QMenu* Menus_File;
  QAction* Menus_Exit;
  QMenu* Menus_Help;
  QAction* Menus_get_help;
  QMenu* Menus_About;
  QAction* Menus_twigsnip;

  // Event procedures.
  void Form_Load();
  void Combo1_Click();
  void Text3_Change();
  void Text2_Change();
  void Menus_Exit_Click();
  void Menus_get_help_Click();
  void Menus_twigsnip_Click();

 private:
  void CreateControls();
  void CreateMenus();
  void ShowCritical(const QString& message);

  QPointer<Dialog> help_;
  QPointer<frmAbout> about_;
};

}  // namespace twigsnip
