// The main window: its controls, the live checks of the two boxes and one run of the engine.
#include "front_end/form1.h"

#include "front_end/cmd_output.h"
#include "front_end/dialog.h"
#include "front_end/frm_about.h"
#include "front_end/mod_res_files.h"
#include "front_end/pictures.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>

#include <cerrno>

namespace twigsnip {
namespace {

const QColor kStatusRed(0xFF, 0x00, 0x00);  // &H000000FF&

// The background of the controls that are not transparent: the caption-text system colour,
// white in the standard scheme, like the window itself.
void FillWhite(QWidget* control) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, Qt::white);
  control->setPalette(palette);
  control->setAutoFillBackground(true);
}

void SetTextColour(QWidget* control, const QColor& colour) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  control->setPalette(palette);
}

// The line that tells how a failed engine ended; empty when it succeeded (or its end could
// not be learnt).
QString EngineFailureLine(const CommandStatus& status) {
  if (status.exited && status.exit_code != 0)
    return QStringLiteral("The engine ended with exit status %1.\r\n").arg(status.exit_code);
  if (!status.exited && status.signal != 0)
    return QStringLiteral("The engine was stopped by signal %1.\r\n").arg(status.signal);
  return QString();
}

// A count of bytes with its thousands grouped, as in 131,071.
QString Bytes(qint64 count) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(count); }

}  // namespace

QString EngineStartFailureText(const EngineStartFailure& failure) {
  if (failure.error == E2BIG) {
    const bool tree_too_large = failure.tree_bytes > failure.max_argument_bytes;
    const bool taxa_too_large = failure.taxa_bytes > failure.max_argument_bytes;
    const QString one_argument =
        QStringLiteral("the engine can take at most %1 bytes in one argument on this system.")
            .arg(Bytes(failure.max_argument_bytes));
    if (tree_too_large && taxa_too_large)
      return QStringLiteral("The tree is %1 bytes and the taxa list is %2 bytes as passed to the engine; ")
                 .arg(Bytes(failure.tree_bytes), Bytes(failure.taxa_bytes)) +
             one_argument;
    if (tree_too_large) return QStringLiteral("The tree is %1 bytes; ").arg(Bytes(failure.tree_bytes)) + one_argument;
    if (taxa_too_large)
      return QStringLiteral("The taxa list is %1 bytes as passed to the engine; ").arg(Bytes(failure.taxa_bytes)) +
             one_argument;
    // Each argument fits; together with the rest they do not. The advice stands on a line of
    // its own, so that the box lays it out the same whatever the sizes and never breaks the
    // command in it.
    QString text = QStringLiteral("The tree (%1 bytes), taxa list (%2 bytes) and environment take %3 bytes; "
                                  "programs can start with at most %4.")
                       .arg(Bytes(failure.tree_bytes), Bytes(failure.taxa_bytes), Bytes(failure.argument_space_used),
                            Bytes(failure.argument_space_limit));
    if (failure.argument_space_limit < kArgumentSpaceCeiling)
      text += QStringLiteral("\r\nRaise the stack limit (ulimit -s) before starting twigsnip, up to %1 bytes.")
                  .arg(Bytes(kArgumentSpaceCeiling));
    return text;
  }
  if (failure.error == EACCES && failure.folder_forbids_programs)
    return QStringLiteral("Programs cannot run from the temporary folder \"%1\": it is on a file system mounted "
                          "noexec, so the engine cannot start there. Start twigsnip with TMPDIR naming another "
                          "folder, one where programs can run.")
        .arg(failure.folder);
  return QString::fromLatin1(kFailedToCreateProcess);
}

QString BuildTaxaArgument(const QString& taxa_text) {
  QString argument = QStringLiteral("(");
  argument.reserve(taxa_text.size() + 2);
  const qsizetype length = taxa_text.size();
  for (qsizetype i = 0; i < length; ++i) {
    const QChar c = taxa_text[i];
    if (c == u'\r' || c == u'\n') {
      argument += u',';
      // The character after a line break is passed over, whatever it is; a character held
      // as a surrogate pair is passed over whole, so that no half of it reaches the engine.
      ++i;
      if (i + 1 < length && taxa_text[i].isHighSurrogate() && taxa_text[i + 1].isLowSurrogate()) ++i;
    } else {
      argument += c;
    }
  }
  argument += u')';
  return argument;
}

QString BranchLengthCode(const QString& option_text) {
  if (option_text == QLatin1String("Conserve BL")) return QStringLiteral("0");
  if (option_text == QLatin1String("Pagel (1992) BL")) return QStringLiteral("2");
  if (option_text == QLatin1String("Constant BL = 1")) return QStringLiteral("1");
  return QString();
}

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromLatin1(kFormCaption));
  setWindowIcon(ProgramIcon());
  // Fixed single border: no resizing, no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  CreateMenus();
  CreateControls();
  const TwipScale twips(this);
  move(twips.Point(1125, 1800));
  Form_Load();
}

Form1::~Form1() {
  // The help and about windows are windows of their own; they go with the main window only
  // when it is destroyed.
  delete help_.data();
  delete about_.data();
}

Dialog* Form1::HelpWindow() const { return help_.data(); }
frmAbout* Form1::AboutWindow() const { return about_.data(); }

void Form1::CreateMenus() {
  Menus_File = menuBar()->addMenu(QStringLiteral("File"));
  Menus_Exit = Menus_File->addAction(QStringLiteral("Exit"));
  Menus_Help = menuBar()->addMenu(QStringLiteral("Help"));
  Menus_get_help = Menus_Help->addAction(QStringLiteral("Get Help"));
  Menus_About = menuBar()->addMenu(QStringLiteral("About"));
  Menus_twigsnip = Menus_About->addAction(QStringLiteral("twigsnip"));
  connect(Menus_Exit, &QAction::triggered, this, &Form1::Menus_Exit_Click);
  connect(Menus_get_help, &QAction::triggered, this, &Form1::Menus_get_help_Click);
  connect(Menus_twigsnip, &QAction::triggered, this, &Form1::Menus_twigsnip_Click);
}

void Form1::CreateControls() {
  auto* form = new QWidget(this);
  setCentralWidget(form);
  FillWhite(form);
  const TwipScale twips(this);
  form->setFixedSize(twips.Size(8880, 6570));

  // Pictures, lines and labels lie on the form itself, under the boxes, buttons and the
  // combo box; the panel outlines and the large arrow lie lowest.
  for (int i = 0; i < 3; ++i) Image1[i] = new PictureBox(form, DrawPanelOutline);
  twips.Place(Image1[0], 360, 1320, 4020, 2220);
  twips.Place(Image1[1], 4560, 1320, 4020, 2220);
  twips.Place(Image1[2], 4200, 4080, 4020, 2220);
  Image4 = new PictureBox(form, DrawBigArrow);
  twips.Place(Image4, 960, 4440, 3045, 1620);

  Line2 = new LineControl(form, twips, 360, 840, 8520, 840, 3);
  Line1 = new LineControl(form, twips, 6000, 1800, 6000, 3240, 1);
  for (int i = 0; i < 3; ++i) Image2[i] = new PictureBox(form, DrawBentArrow);
  twips.Place(Image2[0], 3360, 1320, 285, 285);
  twips.Place(Image2[1], 7080, 1320, 285, 285);
  twips.Place(Image2[2], 6960, 4080, 285, 285);
  Image3 = new PictureBox(form, DrawProgramIcon);
  twips.Place(Image3, 7920, 120, 480, 480);
  Image5 = new PictureBox(form, [](QPainter& p, const QRectF& r) { DrawBadge(p, r, 1); });
  twips.Place(Image5, 840, 1200, 270, 270);
  Image6 = new PictureBox(form, [](QPainter& p, const QRectF& r) { DrawBadge(p, r, 2); });
  twips.Place(Image6, 5040, 1200, 270, 270);
  Image7 = new PictureBox(form, [](QPainter& p, const QRectF& r) { DrawBadge(p, r, 3); });
  twips.Place(Image7, 2880, 4440, 270, 270);

  Label3 = new QLabel(QStringLiteral("twigsnip"), form);
  twips.Place(Label3, 5160, 120, 2655, 615);
  Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
  Label3->setFont(NamedFont(QStringLiteral("Arial Narrow"), 21.75, true));
  FillWhite(Label3);

  const auto heading = [&](int index, const char* caption, int left, int top, int width, int height, qreal points,
                           bool bold, bool wrap) {
    auto* label = new QLabel(QString::fromLatin1(caption), form);
    twips.Place(label, left, top, width, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(NamedFont(QStringLiteral("Franklin Gothic Book"), points, bold));
    label->setWordWrap(wrap);
    Label1[index] = label;  // transparent: the form and the pictures show through
  };
  heading(1, "paste phylogeny here", 1200, 1200, 2775, 495, 9.75, true, false);
  heading(0, "paste taxa here", 5400, 1200, 1695, 375, 9.75, true, false);
  heading(3, "generate pruned phylogeny", 840, 3960, 3495, 495, 12, true, true);
  heading(2, "the pruned phylogeny!", 4680, 3960, 2775, 495, 9.75, true, false);
  heading(4, "branch length options (BL)", 960, 5640, 2895, 495, 9.75, false, true);

  for (int i = 0; i < 2; ++i) {
    Label2[i] = new QLabel(form);
    Label2[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label2[i]->setFont(NamedFont(QStringLiteral("Microsoft Sans Serif"), 8.25));
    SetTextColour(Label2[i], kStatusRed);
    FillWhite(Label2[i]);
  }
  twips.Place(Label2[0], 600, 3120, 3495, 255);
  twips.Place(Label2[1], 5400, 3240, 2775, 255);
  Label2[1]->hide();

  // The windowed controls, over everything drawn on the form.
  Text3 = new TextBox(form);
  twips.Place(Text3, 600, 1680, 3615, 1335);
  Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text3->setFont(NamedFont(QStringLiteral("Microsoft Sans Serif"), 8.25));

  const auto option = [&](const char* caption, const char* tip, int top) {
    auto* button = new QRadioButton(QString::fromLatin1(caption), form);
    twips.Place(button, 4800, top, 1095, 390);
    button->setToolTip(QString::fromLatin1(tip));
    button->setFont(NamedFont(QStringLiteral("Franklin Gothic Book"), 9.75));
    button->setBackgroundRole(QPalette::Window);  // buttons fill with the button colour otherwise
    FillWhite(button);
    return button;
  };
  Option1 = option("include", "Include in the prunned phylogeny", 2040);
  Option2 = option("exclude", "Exclude from the prunned phylogeny", 2520);
  Option1->setChecked(true);

  Text2 = new TextBox(form);
  twips.Place(Text2, 6120, 1680, 2295, 1575);
  Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text2->SetCentred();
  Text2->setFont(NamedFont(QStringLiteral("MS Sans Serif"), 8.25));

  Text4 = new TextBox(form);
  twips.Place(Text4, 4440, 4560, 3615, 1335);
  Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text4->setFont(NamedFont(QStringLiteral("Microsoft Sans Serif"), 8.25));

  Combo1 = new QComboBox(form);
  twips.Place(Combo1, 1560, 5040, 2055, 345);
  Combo1->setFont(NamedFont(QStringLiteral("Microsoft Sans Serif"), 9));
  Combo1->setEditable(true);
  // Only a pick from the list runs: typing into the box neither adds to the list, nor
  // completes from it, nor (when editing ends) picks the item whose text was typed.
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  Combo1->setCompleter(nullptr);
  disconnect(Combo1->lineEdit(), &QLineEdit::editingFinished, Combo1, nullptr);
  Combo1->addItems({QStringLiteral("Conserve BL"), QStringLiteral("Pagel (1992) BL"), QStringLiteral("Constant BL = 1")});
  Combo1->setCurrentIndex(-1);
  Combo1->setEditText(QStringLiteral("Options"));

  connect(Text3, &TextBox::Change, this, &Form1::Text3_Change);
  connect(Text2, &TextBox::Change, this, &Form1::Text2_Change);
  connect(Combo1, &QComboBox::activated, this, &Form1::Combo1_Click);

  setFixedSize(sizeHint());
}

void Form1::Form_Load() {
  Text3->setText(QString::fromLatin1(kExampleTree));
  Text2->setText(QString::fromLatin1(kExampleTaxa));
  Text4->setText(QString::fromLatin1(kExampleResult));
}

void Form1::Combo1_Click() {
  const QString taxa = BuildTaxaArgument(Text2->text());
  QString mode;
  if (Option2->isChecked()) mode = QStringLiteral("1");
  if (Option1->isChecked()) mode = QStringLiteral("2");
  const QString code = BranchLengthCode(Combo1->currentText());
  if (code.isEmpty()) {
    Text4->setText(QString());
    return;
  }

  QString path;
  if (!MakeTempFileName(QString(), QStringLiteral("~rs"), 0, path)) {
    ShowCritical(QStringLiteral("Unable to get temp file name!"));
    Text4->setText(QString());
    return;
  }
  if (SaveResourceToFile(101, QStringLiteral("Custom"), path) != 0) {
    QFile::remove(path);  // nothing of the run is left behind
    ShowCritical(QStringLiteral("Unable to save resource item to disk!"));
    Text4->setText(QString());
    return;
  }

  // Each part reaches the engine as one argument, exactly as it stands.
  const QStringList command{path, Text3->text(), taxa, mode, code};
  CommandStatus status;
  QString result = CaptureCommandOutput(command, true, true, false, &status);
  // The engine has ended (the runner waited for it), so its file can go.
  QFile::remove(path);
  if (!status.started && status.start_error != 0) {
    EngineStartFailure failure;
    failure.error = status.start_error;
    failure.tree_bytes = ArgumentBytes(command[1]);
    failure.taxa_bytes = ArgumentBytes(command[2]);
    failure.max_argument_bytes = MaxArgumentBytes();
    failure.argument_space_used = ArgumentSpaceUsed(command);
    failure.argument_space_limit = ArgumentSpaceLimit();
    failure.folder = QFileInfo(path).absolutePath();
    failure.folder_forbids_programs = FolderForbidsPrograms(failure.folder);
    result = EngineStartFailureText(failure);
  }
  const QString failure = EngineFailureLine(status);
  // The line stands on a line of its own, even after output cut off in mid-line.
  if (!failure.isEmpty() && !result.isEmpty() && !result.endsWith(u'\n')) result += QStringLiteral("\r\n");
  result += failure;
  Text4->setText(result);
}

void Form1::Text3_Change() {
  SetTextColour(Label2[0], kStatusRed);
  const QString text = Text3->text();
  if (text.isEmpty()) return;
  int state = 0;
  if (text.contains(u' ')) state = 1;
  if (text.count(u'(') != text.count(u')')) state = 2;
  if (text.back() != u';') state = 3;
  if (text.back() == u'\n' || text.back() == u' ') state = 4;
  Label2[0]->setVisible(state > 0);
  switch (state) {
    case 1: Label2[0]->setText(QStringLiteral("Error: remove all spaces!")); break;
    case 2: Label2[0]->setText(QStringLiteral("Error: missing brackets!")); break;
    case 3: Label2[0]->setText(QStringLiteral("Error: missing semicolon at end!")); break;
    case 4: Label2[0]->setText(QStringLiteral("Error: delete carriage returns or spaces at end!")); break;
    default: break;
  }
}

void Form1::Text2_Change() {
  const QString text = Text2->text();
  if (text.isEmpty()) return;
  int state = 0;
  if (text.contains(u' ')) state = 1;
  if (text.back() == u'\n') state = 2;
  Label2[1]->setVisible(state > 0);
  if (state == 1) Label2[1]->setText(QStringLiteral("Error: delete all spaces!"));
  if (state == 2) Label2[1]->setText(QStringLiteral("Error: delete all carriage return at end!"));
}

void Form1::Menus_Exit_Click() { close(); }

void Form1::Menus_get_help_Click() {
  if (help_.isNull()) help_ = new Dialog();
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void Form1::Menus_twigsnip_Click() {
  if (about_.isNull()) about_ = new frmAbout();
  about_->show();
  about_->raise();
  about_->activateWindow();
}

void Form1::ShowCritical(const QString& message) {
  QMessageBox::critical(this, QString::fromLatin1(kProgramTitle), message, QMessageBox::Ok);
}

}  // namespace twigsnip
