// Tests of the main window, driven through its controls: the example at start, runs of the
// embedded engine, the taxa argument, the live checks and the failures a run can meet.
#include "front_end/cmd_output.h"
#include "front_end/form1.h"
#include "front_end/resources.h"
#include "tests/front_end/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cerrno>

using namespace twigsnip;
using namespace twigsnip::testing;

namespace {

// An engine that shows its path and the arguments it was given, each in <>, then runs `tail`.
QByteArray EchoEngine(const QByteArray& tail = "exit 0\n") {
  // The script prints its own path, then each argument, each in angle brackets with no separator,
  // then runs `tail`; three zero bytes follow the script, as with every replacement engine in this
  // file.
  return QByteArray("#!/bin/sh\nprintf '<%s>' \"$0\"; for a do printf '<%s>' \"$a\"; done\n") + tail +
         QByteArray(3, '\0');
}

// Swaps the embedded engine for other bytes (or none) for as long as it lives.
class EngineSwap {
 public:
  // Keeps the current resource 101 of type CUSTOM, dereferencing the loaded value, so that
  // resource must be present; then installs `bytes` or, given no value, removes the resource so
  // there is no engine to write.
  explicit EngineSwap(const std::optional<QByteArray>& bytes) : original_(*LoadResData(101, QStringLiteral("CUSTOM"))) {
    if (bytes)
      AddResource(QStringLiteral("CUSTOM"), 101, *bytes);
    else
      RemoveResource(QStringLiteral("CUSTOM"), 101);
  }
  // Puts the saved engine back so later code runs the real one; closing the scope ends the swap
  // early, as blanksDoNotSplitArguments does.
  ~EngineSwap() { AddResource(QStringLiteral("CUSTOM"), 101, original_); }

 private:
  QByteArray original_;
};

// Picks the list item at `index` from the keyboard, as a user does with the arrow keys.
void Pick(Form1& form, int index) {
  // Stands one item above `index`, then presses Down, so the change arrives as a keyboard pick;
  // for index 0 the current index is first -1, no item. A failed check returns from this helper
  // only.
  form.Combo1->setCurrentIndex(index - 1);
  QTest::keyClick(form.Combo1, Qt::Key_Down);
  QCOMPARE(form.Combo1->currentIndex(), index);
}

// Checks the echo engine's output: it ran as a temporary file of `folder` and got `arguments`.
void CheckEchoed(const QString& shown, const QString& folder, const QStringList& arguments) {
  // The text must start with the folder, then a file named ~rs with one to four upper-case hex
  // digits and .tmp; all after it must be exactly the arguments, so {"(A,D)", "2", "0"} expects
  // "<(A,D)><2><0>".
  const QRegularExpression path(QStringLiteral("^<") + QRegularExpression::escape(folder) +
                                QStringLiteral("/~rs[0-9A-F]{1,4}\\.tmp>"));
  const QRegularExpressionMatch match = path.match(shown);
  QVERIFY2(match.hasMatch(), qPrintable(shown.left(200)));
  QString expected;
  for (const QString& argument : arguments) expected += QLatin1Char('<') + argument + QLatin1Char('>');
  QCOMPARE(shown.mid(match.capturedLength()), expected);
}

// A count with its thousands grouped, as in 131,071.
QString Grouped(qint64 count) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(count); }

// The main window's controls by their names.
QWidget* ControlNamed(Form1& form, const QString& name) {
  // Keys follow the form's names with the array index in brackets; an unknown name gives null,
  // which the controls test rejects.
  const QHash<QString, QWidget*> controls{
      {QStringLiteral("Label3"), form.Label3},       {QStringLiteral("Image3"), form.Image3},
      {QStringLiteral("Image5"), form.Image5},       {QStringLiteral("Label1(1)"), form.Label1[1]},
      {QStringLiteral("Image6"), form.Image6},       {QStringLiteral("Label1(0)"), form.Label1[0]},
      {QStringLiteral("Image1(0)"), form.Image1[0]}, {QStringLiteral("Image1(1)"), form.Image1[1]},
      {QStringLiteral("Image2(0)"), form.Image2[0]}, {QStringLiteral("Image2(1)"), form.Image2[1]},
      {QStringLiteral("Text3"), form.Text3},         {QStringLiteral("Option1(0)"), form.Option1},
      {QStringLiteral("Option2(1)"), form.Option2},  {QStringLiteral("Text2"), form.Text2},
      {QStringLiteral("Label2(0)"), form.Label2[0]}, {QStringLiteral("Label2(1)"), form.Label2[1]},
      {QStringLiteral("Label1(3)"), form.Label1[3]}, {QStringLiteral("Label1(2)"), form.Label1[2]},
      {QStringLiteral("Image1(2)"), form.Image1[2]}, {QStringLiteral("Image2(2)"), form.Image2[2]},
      {QStringLiteral("Image4"), form.Image4},       {QStringLiteral("Image7"), form.Image7},
      {QStringLiteral("Text4"), form.Text4},         {QStringLiteral("Combo1"), form.Combo1},
      {QStringLiteral("Label1(4)"), form.Label1[4]},
  };
  return controls.value(name);
}

// Only labels and buttons have a caption here; text boxes, pictures and the combo box give empty
// text, matching the empty captions in the table.
QString CaptionOf(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  return QString();
}

// Only the horizontal part is compared; a TextBox answers through its document's default text
// option, and other controls give no alignment.
Qt::Alignment AlignmentOf(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->alignment() & Qt::AlignHorizontal_Mask;
  if (const auto* box = qobject_cast<const TextBox*>(control))
    return box->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask;
  return {};
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void startsWithTheExample() {
    Form1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("TWIGSNIP | the twigsnip developers - version 5.0"));
    QCOMPARE(form.Text3->text(), QStringLiteral("(A:1,(B:2,(C:1,D:1):1):1);"));
    QCOMPARE(form.Text2->text(), QStringLiteral("A\r\nD"));
    // At start the result box already holds the example's result without a line break; a run of
    // the engine ends it with CR LF, as exampleRun shows.
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,D:3);"));
    QVERIFY(form.Label2[0]->isHidden());
    QVERIFY(form.Label2[1]->isHidden());
    QVERIFY(form.Option1->isChecked() && !form.Option2->isChecked());
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Options"));
    QStringList items;
    for (int i = 0; i < form.Combo1->count(); ++i) items << form.Combo1->itemText(i);
    QCOMPARE(items, QStringList({"Conserve BL", "Pagel (1992) BL", "Constant BL = 1"}));
    QStringList menus;
    for (QAction* menu : form.menuBar()->actions())
      menus << menu->text() + QStringLiteral(": ") + menu->menu()->actions().value(0)->text();
    QCOMPARE(menus, QStringList({"File: Exit", "Help: Get Help", "About: twigsnip"}));
  }

  // Each control's place and size in twips, caption, font and settings.
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");     // left, top; width x height
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("face");    // empty: a picture, no font of its own
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("alignment");   // horizontal alignment of the caption or text
    QTest::addColumn<QString>("tip");
    // Qt alignment flags; 0 in a row means the alignment is not checked.
    const int left = Qt::AlignLeft, right = Qt::AlignRight, centre = Qt::AlignHCenter;
    // tip defaults to empty, which the test then requires of every control given none.
    const auto row = [](const char* name, QRect twips, const char* caption, const char* face, double points,
                        bool bold, int alignment, const char* tip = "") {
      QTest::newRow(name) << QString::fromLatin1(name) << twips << QString::fromLatin1(caption)
                          << QString::fromLatin1(face) << points << bold << alignment << QString::fromLatin1(tip);
    };
    row("Label3", {5160, 120, 2655, 615}, "twigsnip", "Arial Narrow", 21.75, true, right);
    row("Image3", {7920, 120, 480, 480}, "", "", 0, false, 0);
    row("Image5", {840, 1200, 270, 270}, "", "", 0, false, 0);
    row("Label1(1)", {1200, 1200, 2775, 495}, "paste phylogeny here", "Franklin Gothic Book", 9.75, true, left);
    row("Image6", {5040, 1200, 270, 270}, "", "", 0, false, 0);
    row("Label1(0)", {5400, 1200, 1695, 375}, "paste taxa here", "Franklin Gothic Book", 9.75, true, left);
    row("Image1(0)", {360, 1320, 4020, 2220}, "", "", 0, false, 0);
    row("Image1(1)", {4560, 1320, 4020, 2220}, "", "", 0, false, 0);
    row("Image2(0)", {3360, 1320, 285, 285}, "", "", 0, false, 0);
    row("Image2(1)", {7080, 1320, 285, 285}, "", "", 0, false, 0);
    row("Text3", {600, 1680, 3615, 1335}, "", "Microsoft Sans Serif", 8.25, false, left);
    row("Option1(0)", {4800, 2040, 1095, 390}, "include", "Franklin Gothic Book", 9.75, false, 0,
        "Include in the prunned phylogeny");
    row("Option2(1)", {4800, 2520, 1095, 390}, "exclude", "Franklin Gothic Book", 9.75, false, 0,
        "Exclude from the prunned phylogeny");
    row("Text2", {6120, 1680, 2295, 1575}, "", "MS Sans Serif", 8.25, false, centre);
    row("Label2(0)", {600, 3120, 3495, 255}, "", "Microsoft Sans Serif", 8.25, false, right);
    row("Label2(1)", {5400, 3240, 2775, 255}, "", "Microsoft Sans Serif", 8.25, false, right);
    row("Label1(3)", {840, 3960, 3495, 495}, "generate pruned phylogeny", "Franklin Gothic Book", 12, true, left);
    row("Label1(2)", {4680, 3960, 2775, 495}, "the pruned phylogeny!", "Franklin Gothic Book", 9.75, true, left);
    row("Image1(2)", {4200, 4080, 4020, 2220}, "", "", 0, false, 0);
    row("Image2(2)", {6960, 4080, 285, 285}, "", "", 0, false, 0);
    row("Image4", {960, 4440, 3045, 1620}, "", "", 0, false, 0);
    row("Image7", {2880, 4440, 270, 270}, "", "", 0, false, 0);
    row("Text4", {4440, 4560, 3615, 1335}, "", "Microsoft Sans Serif", 8.25, false, left);
    row("Combo1", {1560, 5040, 2055, 345}, "", "Microsoft Sans Serif", 9, false, 0);
    row("Label1(4)", {960, 5640, 2895, 495}, "branch length options (BL)", "Franklin Gothic Book", 9.75, false, left);
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    QFETCH(QString, face);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(int, alignment);
    QFETCH(QString, tip);
    Form1 form;
    QWidget* control = ControlNamed(form, name);
    QVERIFY(control != nullptr);
    // Every control must sit directly on the central widget, so its geometry is relative to the
    // client area below the menu bar.
    QCOMPARE(control->parentWidget(), form.centralWidget());
    // TwipRect converts the table's twips for this form, and the geometry must equal the converted
    // rectangle exactly.
    QCOMPARE(control->geometry(), TwipRect(&form, twips));
    QCOMPARE(CaptionOf(control), caption);
    QCOMPARE(control->toolTip(), tip);
    // Pictures have no face in the table and skip the font checks; every control with a face must
    // also be upright.
    if (!face.isEmpty()) {
      QCOMPARE(control->font().families().value(0), face);
      QCOMPARE(control->font().pointSizeF(), points);
      QCOMPARE(control->font().bold(), bold);
      QVERIFY(!control->font().italic());
    }
    if (alignment != 0) QCOMPARE(int(AlignmentOf(control)), alignment);
  }

  // Labels named transparent let the form show through; the others, the status labels and the
  // option buttons are white, like the form; the status labels write in red.
  void coloursAndBorders() {
    Form1 form;
    // White needs both a filled background and the background role's colour being white; the
    // colour alone would not be painted.
    const auto white = [](const QWidget* control) {
      return control->autoFillBackground() && control->palette().color(control->backgroundRole()) == QColor(Qt::white);
    };
    QVERIFY(white(form.centralWidget()));
    // Label1 labels paint no background of their own, so the form's white shows through.
    for (QLabel* label : form.Label1) QVERIFY2(!label->autoFillBackground(), qPrintable(label->text()));
    QVERIFY(white(form.Label3));
    for (QWidget* control : {static_cast<QWidget*>(form.Label2[0]), static_cast<QWidget*>(form.Label2[1]),
                             static_cast<QWidget*>(form.Option1), static_cast<QWidget*>(form.Option2)})
      QVERIFY(white(control));
    for (QLabel* label : form.Label2) QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    for (TextBox* box : {form.Text3, form.Text2, form.Text4}) {
      QCOMPARE(box->frameShape(), QFrame::NoFrame);
      QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    QVERIFY(form.Label1[3]->wordWrap() && form.Label1[4]->wordWrap());
    QVERIFY(form.Combo1->isEditable());
    QCOMPARE(form.Combo1->font().families().value(0), QStringLiteral("Microsoft Sans Serif"));
  }

  // The client area is 8880 x 6570 twips under the menu bar; the window has a fixed size and
  // no minimise or maximise button.
  void windowSizeAndBorder() {
    Form1 form;
    QCOMPARE(form.centralWidget()->size(), TwipRect(&form, QRect(0, 0, 8880, 6570)).size());
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form.windowIcon().isNull());
  }

  // Tab goes through the boxes and buttons in the order they stand: the tree, the chosen
  // option button, the taxa, the result and the options box, then round again.
  void tabOrder() {
    Form1 form;
    form.show();
    form.activateWindow();
    // Focus moves only in an active window, so the walk waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Text3->setFocus();
    QCOMPARE(QApplication::focusWidget(), form.Text3);
    QList<QWidget*> visited;
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      // The editable combo box hands focus to its line edit, which is counted as the combo box.
      visited << (focus == form.Combo1->lineEdit() ? form.Combo1 : focus);
    }
    // Five Tabs from the tree box visit the four other stops and come back to the tree box.
    const QList<QWidget*> expected{form.Option1, form.Text2, form.Text4, form.Combo1, form.Text3};
    QCOMPARE(visited, expected);
  }

  // The example picked with "Conserve BL" and "include" runs the embedded engine.
  void exampleRun() {
    // The engine's file goes to this private folder; its being empty after the run means the file
    // was deleted, and HasNoChildren means no engine process is left.
    PrivateTempFolder folder;
    Form1 form;
    form.show();
    // The run ends before Pick returns, so the result can be checked at once.
    Pick(form, 0);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Conserve BL"));
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,D:3);\r\n"));
    QCOMPARE(form.Text3->text(), QStringLiteral("(A:1,(B:2,(C:1,D:1):1):1);"));
    QCOMPARE(form.Text2->text(), QStringLiteral("A\r\nD"));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void pickWithTheMouse() {
    PrivateTempFolder folder;
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The pick is made in the popup list with a mouse click on the centre of the third item.
    form.Combo1->showPopup();
    QAbstractItemView* list = form.Combo1->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex item = list->model()->index(2, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // QTRY_COMPARE keeps processing events until the combo box shows the pick or the wait ends.
    QTRY_COMPARE(form.Combo1->currentText(), QStringLiteral("Constant BL = 1"));
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,D:3);\r\n"));
    QVERIFY(folder.Entries().isEmpty());
  }

  void everyOptionRunsTheEngine_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<QString>("result");
    // Each row pairs a list item and option button with the real engine's output for the example
    // tree; include with Pagel lengths gives A:3, and exclude keeps B and C.
    QTest::newRow("include, Pagel") << 1 << false << QStringLiteral("(A:3,D:3);\r\n");
    QTest::newRow("include, constant") << 2 << false << QStringLiteral("(A:1,D:3);\r\n");
    QTest::newRow("exclude, conserve") << 0 << true << QStringLiteral("(B:2,C:2);\r\n");
  }
  void everyOptionRunsTheEngine() {
    QFETCH(int, index);
    QFETCH(bool, exclude);
    QFETCH(QString, result);
    PrivateTempFolder folder;
    Form1 form;
    // The option is chosen before the pick, since the pick is what starts the run.
    if (exclude) form.Option2->click();
    Pick(form, index);
    QCOMPARE(form.Text4->text(), result);
    QVERIFY(folder.Entries().isEmpty());
  }

  void taxaArgument_data() {
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("argument");
    // Worked cases of BuildTaxaArgument: lines become comma-separated items in brackets. A lone
    // line feed or carriage return counts as a two-character break, so in "A\nDE" the D is
    // dropped. A trailing break leaves an empty last item, a blank line an empty middle one, and
    // an empty box gives "()".
    QTest::newRow("two lines") << QStringLiteral("A\r\nD") << QStringLiteral("(A,D)");
    QTest::newRow("line feed alone passes over the next character") << QStringLiteral("A\nDE") << QStringLiteral("(A,E)");
    QTest::newRow("carriage return alone too") << QStringLiteral("A\rDE") << QStringLiteral("(A,E)");
    QTest::newRow("trailing line break") << QStringLiteral("A\r\nD\r\n") << QStringLiteral("(A,D,)");
    QTest::newRow("blank line") << QStringLiteral("A\r\n\r\nD") << QStringLiteral("(A,,D)");
    QTest::newRow("empty box") << QString() << QStringLiteral("()");
    QTest::newRow("blanks, tabs, brackets and commas pass") << QStringLiteral("A B\t(C),D") << QStringLiteral("(A B\t(C),D)");
    QTest::newRow("a character of two UTF-16 units after a line break is passed over whole")
        << QStringLiteral("A\n\U0001F333B") << QStringLiteral("(A,B)");
    QTest::newRow("a character of two UTF-16 units elsewhere passes")
        << QStringLiteral("\U0001F333A\r\nD") << QStringLiteral("(\U0001F333A,D)");
    // 5000 lines of "taxonN\r\n" exceed 32767 characters, so a cut at that length would show.
    QString many, listed;
    for (int i = 0; i < 5000; ++i) {
      many += QStringLiteral("taxon%1\r\n").arg(i);
      listed += QStringLiteral("taxon%1,").arg(i);
    }
    QTest::newRow("longer than 32767 characters") << many << QLatin1Char('(') + listed + QLatin1Char(')');
  }
  void taxaArgument() {
    QFETCH(QString, taxa);
    QFETCH(QString, argument);
    // Checked on its own, then through a run, where the echo engine gets the tree text, this
    // argument, "2" and "0" for include with the first list item.
    QCOMPARE(BuildTaxaArgument(taxa), argument);
    PrivateTempFolder folder;
    EngineSwap echo(EchoEngine());
    Form1 form;
    form.Text2->setText(taxa);
    Pick(form, 0);
    CheckEchoed(form.Text4->text(), folder.Path(), {form.Text3->text(), argument, "2", "0"});
  }

  // Each part reaches the engine as one argument, blanks and line breaks and all.
  void blanksDoNotSplitArguments() {
    PrivateTempFolder folder(QStringLiteral("with blanks"));
    // The folder's path has a blank, so the engine's own path too must arrive as one piece.
    QVERIFY(folder.Path().contains(u' '));
    {
      EngineSwap echo(EchoEngine());
      Form1 form;
      form.Text3->setText(QStringLiteral("(A:1, B:2);\r\n"));
      form.Text2->setText(QStringLiteral("A B\r\nC"));
      // Item 1 with include sends "2" and "2"; the tree's blank and the taxa's CR LF stay inside
      // their arguments.
      Pick(form, 1);
      CheckEchoed(form.Text4->text(), folder.Path(), {"(A:1, B:2);\r\n", "(A B,C)", "2", "2"});
    }
    // With the swap ended, the real engine runs from the same folder and its file is deleted as
    // usual.
    Form1 form;
    Pick(form, 0);
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,D:3);\r\n"));
    QVERIFY(folder.Entries().isEmpty());
  }

  void excludeWithConstantLengthsSendsModeOneCodeOne() {
    PrivateTempFolder folder;
    EngineSwap echo(EchoEngine());
    Form1 form;
    form.show();
    // A mouse click on exclude unchecks include, as radio buttons do.
    QTest::mouseClick(form.Option2, Qt::LeftButton);
    QVERIFY(form.Option2->isChecked() && !form.Option1->isChecked());
    Pick(form, 2);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Constant BL = 1"));
    // Exclude sends "1" as the third argument and Constant BL, item 2, sends "1" as the fourth;
    // the fourth is not the item's index, since Pagel, item 1, sends "2".
    CheckEchoed(form.Text4->text(), folder.Path(), {"(A:1,(B:2,(C:1,D:1):1):1);", "(A,D)", "1", "1"});
  }

  void aRunChangesOnlyTheResultBox() {
    PrivateTempFolder folder;
    Form1 form;
    // setChecked changes the option without a run; after the pick every box but the result keeps
    // its text.
    form.Option2->setChecked(true);
    Pick(form, 1);
    QCOMPARE(form.Text3->text(), QStringLiteral("(A:1,(B:2,(C:1,D:1):1):1);"));
    QCOMPARE(form.Text2->text(), QStringLiteral("A\r\nD"));
    QVERIFY(form.Option2->isChecked());
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Pagel (1992) BL"));
    QCOMPARE(form.Text4->text(), QStringLiteral("(B:2,C:2);\r\n"));
  }

  // Only a pick from the list runs; a text of the box that is none of the list's empties the
  // result box and makes no file.
  void typingIntoTheOptionsBoxStartsNoRun() {
    PrivateTempFolder folder;
    Form1 form;
    form.show();
    // Typing an item's text and pressing Return neither runs the engine nor adds an item: the
    // result keeps the start-up text without CR LF and the list keeps three items.
    form.Combo1->lineEdit()->clear();
    QTest::keyClicks(form.Combo1->lineEdit(), QStringLiteral("Conserve BL"));
    QTest::keyClick(form.Combo1->lineEdit(), Qt::Key_Return);
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,D:3);"));
    QCOMPARE(form.Combo1->count(), 3);
    QVERIFY(folder.Entries().isEmpty());
  }

  void optionTextNoneOfTheThree_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Options") << QStringLiteral("Options");
    QTest::newRow("other case") << QStringLiteral("conserve bl");
    QTest::newRow("trailing blank") << QStringLiteral("Conserve BL ");
    QTest::newRow("empty") << QString();
  }
  void optionTextNoneOfTheThree() {
    QFETCH(QString, text);
    PrivateTempFolder folder;
    Form1 form;
    // The shown text matches no item exactly, case and trailing blanks included, and the handler
    // is called directly: no message, and the result box is emptied.
    form.Combo1->setEditText(text);
    const ShownMessage shown = CatchMessageBoxes([&] { form.Combo1_Click(); });
    QCOMPARE(shown.count, 0);
    QCOMPARE(form.Text4->text(), QString());
    QVERIFY(folder.Entries().isEmpty());
  }

  void treeCheck_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("caption");  // empty: the label is hidden
    // The rows show the order of the checks: a text ending in a line feed or a blank gets the end
    // message first; otherwise a last character other than ";" gets the semicolon message, so a
    // lone final carriage return does; then unequal brackets; then any blank.
    QTest::newRow("the example") << QStringLiteral("(A:1,(B:2,(C:1,D:1):1):1);") << QString();
    QTest::newRow("a space") << QStringLiteral("(A:1, B:2);") << QStringLiteral("Error: remove all spaces!");
    QTest::newRow("unequal brackets") << QStringLiteral("((A,B);") << QStringLiteral("Error: missing brackets!");
    QTest::newRow("unequal brackets override a space") << QStringLiteral("((A, B);")
                                                       << QStringLiteral("Error: missing brackets!");
    QTest::newRow("a break at the end overrides all") << QStringLiteral("((A B)\r\n")
                                                      << QStringLiteral("Error: delete carriage returns or spaces at end!");
    QTest::newRow("line feed alone at end") << QStringLiteral("(A,B);\n")
                                            << QStringLiteral("Error: delete carriage returns or spaces at end!");
    QTest::newRow("no semicolon overrides brackets and spaces") << QStringLiteral("(A B);(")
                                                                << QStringLiteral("Error: missing semicolon at end!");
    QTest::newRow("no semicolon") << QStringLiteral("(A,B)") << QStringLiteral("Error: missing semicolon at end!");
    QTest::newRow("CR LF at end") << QStringLiteral("(A,B);\r\n")
                                  << QStringLiteral("Error: delete carriage returns or spaces at end!");
    QTest::newRow("space at end") << QStringLiteral("(A,B); ")
                                  << QStringLiteral("Error: delete carriage returns or spaces at end!");
    QTest::newRow("carriage return alone at end") << QStringLiteral("(A,B);\r")
                                                  << QStringLiteral("Error: missing semicolon at end!");
  }
  void treeCheck() {
    QFETCH(QString, tree);
    QFETCH(QString, caption);
    Form1 form;
    form.Text3->setText(tree);
    QCOMPARE(form.Label2[0]->isHidden(), caption.isEmpty());
    if (!caption.isEmpty()) QCOMPARE(form.Label2[0]->text(), caption);
    // The label is red whether shown or hidden.
    QCOMPARE(form.Label2[0]->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    // Emptying the box leaves the label as it was; a good tree hides it, caption unchanged.
    form.Text3->setText(QString());
    QCOMPARE(form.Label2[0]->isHidden(), caption.isEmpty());
    form.Text3->setText(QStringLiteral("(A,B);"));
    QVERIFY(form.Label2[0]->isHidden());
    if (!caption.isEmpty()) QCOMPARE(form.Label2[0]->text(), caption);
  }

  void taxaCheck_data() {
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("caption");  // empty: the label is hidden
    // A text ending in a line feed gets the end message before any blank is looked at; a lone
    // final carriage return passes, and a blank anywhere else gives the spaces message.
    QTest::newRow("two lines") << QStringLiteral("A\r\nD") << QString();
    QTest::newRow("a space") << QStringLiteral("A D") << QStringLiteral("Error: delete all spaces!");
    QTest::newRow("break at end") << QStringLiteral("A\r\nD\r\n") << QStringLiteral("Error: delete all carriage return at end!");
    QTest::newRow("break at end overrides a space") << QStringLiteral("A D\r\n")
                                                    << QStringLiteral("Error: delete all carriage return at end!");
    QTest::newRow("carriage return alone at end") << QStringLiteral("A\r") << QString();
    QTest::newRow("line feed alone at end") << QStringLiteral("A\n") << QStringLiteral("Error: delete all carriage return at end!");
    QTest::newRow("a space before the last line") << QStringLiteral("A D\r\nE") << QStringLiteral("Error: delete all spaces!");
  }
  void taxaCheck() {
    QFETCH(QString, taxa);
    QFETCH(QString, caption);
    Form1 form;
    form.Text2->setText(taxa);
    QCOMPARE(form.Label2[1]->isHidden(), caption.isEmpty());
    if (!caption.isEmpty()) QCOMPARE(form.Label2[1]->text(), caption);
    // As with the tree box, emptying keeps the label as it was, and a good list hides it without
    // clearing its text.
    form.Text2->setText(QString());
    QCOMPARE(form.Label2[1]->isHidden(), caption.isEmpty());
    form.Text2->setText(QStringLiteral("B"));
    QVERIFY(form.Label2[1]->isHidden());
    if (!caption.isEmpty()) QCOMPARE(form.Label2[1]->text(), caption);
  }

  // What a user types is held with CR LF line breaks and checked as it is typed.
  void typedTaxaAreHeldWithCarriageReturnLineFeed() {
    Form1 form;
    form.show();
    form.Text2->clear();
    QCOMPARE(form.Text2->text(), QString());
    QTest::keyClicks(form.Text2, QStringLiteral("A"));
    // Return is stored as CR LF, not a lone line feed, so the taxa argument treats it as one
    // break.
    QTest::keyClick(form.Text2, Qt::Key_Return);
    QTest::keyClicks(form.Text2, QStringLiteral("D"));
    QCOMPARE(form.Text2->text(), QStringLiteral("A\r\nD"));
    QVERIFY(form.Label2[1]->isHidden());
    // A second Return leaves a break at the end, which the live check reports at once.
    QTest::keyClick(form.Text2, Qt::Key_Return);
    QCOMPARE(form.Text2->text(), QStringLiteral("A\r\nD\r\n"));
    QVERIFY(!form.Label2[1]->isHidden());
    QCOMPARE(form.Label2[1]->text(), QStringLiteral("Error: delete all carriage return at end!"));
  }

  // The engine's error lines and how it ended reach the result box.
  void engineFailureIsShown() {
    PrivateTempFolder folder;
    Form1 form;
    form.Text3->setText(QStringLiteral("A;"));
    Pick(form, 0);
    // The real engine rejects "A;" and exits with status 1; its own lines come first, then the
    // form's line with the status.
    QCOMPARE(form.Text4->text(), QStringLiteral("Run-time error...\r\n"
                                                "phylogy format incorrect, unbalanced paraenthese...\r\n"
                                                "...now exiting to system...\r\n"
                                                "The engine ended with exit status 1.\r\n"));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void engineStoppedBySignalIsShown() {
    PrivateTempFolder folder;
    // The script prints an empty line, then kills itself with SIGSEGV, signal 11, the number the
    // form reports.
    EngineSwap crashing(EchoEngine("echo; kill -SEGV $$\n"));
    Form1 form;
    Pick(form, 0);
    QVERIFY2(form.Text4->text().endsWith(QStringLiteral("\nThe engine was stopped by signal 11.\r\n")),
             qPrintable(form.Text4->text()));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  // Output that the failing engine left without a line end still leaves the failure its own line.
  void engineFailureAfterAnUnfinishedLine() {
    PrivateTempFolder folder;
    // The script writes "(A:1," with no line end and exits with status 3; the form adds CR LF
    // before its status line.
    EngineSwap failing(QByteArray("#!/bin/sh\nprintf '(A:1,'\nexit 3\n") + QByteArray(3, '\0'));
    Form1 form;
    Pick(form, 0);
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,\r\nThe engine ended with exit status 3.\r\n"));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void engineThatCannotStart() {
    PrivateTempFolder folder;
    // Bytes that cannot start as a program give the fixed message, and the written file is still
    // removed.
    EngineSwap garbage(QByteArray("\x7f" "ELF but not really") + QByteArray(3, '\0'));
    Form1 form;
    Pick(form, 0);
    QCOMPARE(form.Text4->text(), QStringLiteral("Failed to create process, check the path of the command line."));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  // What the result box says when the engine cannot start: arguments too large and a folder
  // where programs may not run are told with what to do; any other failure keeps the text.
  void startFailureText_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("tree");
    QTest::addColumn<qint64>("taxa");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("noexec");
    QTest::addColumn<QString>("text");
    // Worked cases with one argument allowed 131,071 bytes: a tree of 168,893 or a taxa list of
    // 131,072 exceeds it and is named. When each fits, the total against the shared limit decides;
    // the stack advice comes only while the limit is below 6,291,456, so the row at that limit
    // gets none. EACCES names the folder only when it forbids programs; ENOEXEC and ENOENT keep
    // the plain message.
    const QString failed = QStringLiteral("Failed to create process, check the path of the command line.");
    QTest::newRow("tree too large") << E2BIG << qint64(168893) << qint64(5) << qint64(200000) << qint64(2097152) << false
                                    << QStringLiteral("The tree is 168,893 bytes; the engine can take at most 131,071 "
                                                      "bytes in one argument on this system.");
    QTest::newRow("taxa list too large") << E2BIG << qint64(26) << qint64(131072) << qint64(150000) << qint64(2097152)
                                         << false
                                         << QStringLiteral("The taxa list is 131,072 bytes as passed to the engine; the "
                                                           "engine can take at most 131,071 bytes in one argument on "
                                                           "this system.");
    QTest::newRow("both too large") << E2BIG << qint64(1000000) << qint64(131072) << qint64(1200000) << qint64(2097152)
                                    << false
                                    << QStringLiteral("The tree is 1,000,000 bytes and the taxa list is 131,072 bytes as "
                                                      "passed to the engine; the engine can take at most 131,071 bytes in "
                                                      "one argument on this system.");
    QTest::newRow("each fits, together too large")
        << E2BIG << qint64(131071) << qint64(131071) << qint64(265432) << qint64(131072) << false
        << QStringLiteral("The tree (131,071 bytes), taxa list (131,071 bytes) and environment take 265,432 bytes; "
                          "programs can start with at most 131,072.\r\nRaise the stack limit (ulimit -s) before starting "
                          "twigsnip, up to 6,291,456 bytes.");
    QTest::newRow("together too large with the most room")
        << E2BIG << qint64(100000) << qint64(100000) << qint64(6300000) << qint64(6291456) << false
        << QStringLiteral("The tree (100,000 bytes), taxa list (100,000 bytes) and environment take 6,300,000 bytes; "
                          "programs can start with at most 6,291,456.");
    QTest::newRow("noexec folder") << EACCES << qint64(26) << qint64(5) << qint64(3000) << qint64(2097152) << true
                                   << QStringLiteral("Programs cannot run from the temporary folder \"/run/user/1000/tmp "
                                                     "files\": it is on a file system mounted noexec, so the engine cannot "
                                                     "start there. Start twigsnip with TMPDIR naming another folder, one "
                                                     "where programs can run.");
    QTest::newRow("not allowed in a folder that allows programs")
        << EACCES << qint64(26) << qint64(5) << qint64(3000) << qint64(2097152) << false << failed;
    QTest::newRow("not a program, in a noexec folder")
        << ENOEXEC << qint64(26) << qint64(5) << qint64(3000) << qint64(2097152) << true << failed;
    QTest::newRow("no such file") << ENOENT << qint64(26) << qint64(5) << qint64(3000) << qint64(2097152) << false
                                  << failed;
  }
  void startFailureText() {
    QFETCH(int, error);
    QFETCH(qint64, tree);
    QFETCH(qint64, taxa);
    QFETCH(qint64, used);
    QFETCH(qint64, limit);
    QFETCH(bool, noexec);
    QFETCH(QString, text);
    // Every field the text can use is set; the one-argument maximum is fixed at 131,071 here,
    // while argumentTooLargeForTheEngine uses the system's value.
    EngineStartFailure failure;
    failure.error = error;
    failure.tree_bytes = tree;
    failure.taxa_bytes = taxa;
    failure.max_argument_bytes = 131071;
    failure.argument_space_used = used;
    failure.argument_space_limit = limit;
    failure.folder = QStringLiteral("/run/user/1000/tmp files");
    failure.folder_forbids_programs = noexec;
    QCOMPARE(EngineStartFailureText(failure), text);
  }

  // Every start-failure text fits the result box as the box lays it out, advice included, so
  // that nothing is below the fold, and the command in it is never broken across two lines.
  void startFailureTextFitsTheResultBox_data() { startFailureText_data(); }
  void startFailureTextFitsTheResultBox() {
    QFETCH(QString, text);
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Text4->setText(text);
    QTextDocument* document = form.Text4->document();
    // The document is laid out at the viewport's width, so the lines read back are the lines the
    // box shows.
    document->setTextWidth(form.Text4->viewport()->width());
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      const QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i)
        lines << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
    }
    // The whole text must fit the visible height; on failure the lines are printed joined by "|".
    QVERIFY2(document->size().height() <= form.Text4->viewport()->height(), qPrintable(lines.join(u'|')));
    // A text with the stack advice must keep "(ulimit -s)" inside one laid-out line.
    if (text.contains(QStringLiteral("(ulimit -s)")))
      QVERIFY2(std::any_of(lines.begin(), lines.end(),
                           [](const QString& line) { return line.contains(QStringLiteral("(ulimit -s)")); }),
               qPrintable(lines.join(u'|')));
  }

  // A tree or taxa argument larger than one argument may be stops the engine at its start; the
  // result box names the one that is too large, in bytes as the engine gets it.
  void argumentTooLargeForTheEngine_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("text");  // empty: the engine starts
    // MaxArgumentBytes is this system's value, so the rows test exactly at it and one byte past
    // it.
    const qint64 most = MaxArgumentBytes();
    const QString limit = QStringLiteral("the engine can take at most %1 bytes in one argument on this system.").arg(Grouped(most));
    const QString example = QString::fromLatin1(kExampleTree);
    QTest::newRow("tree at the limit") << QString(most, QChar(u'A')) << QStringLiteral("A\r\nD") << QString();
    QTest::newRow("tree one byte over") << QString(most + 1, QChar(u'A')) << QStringLiteral("A\r\nD")
                                        << QStringLiteral("The tree is %1 bytes; ").arg(Grouped(most + 1)) + limit;
    // The engine gets é as two bytes, so most / 2 + 1 characters are (most / 2 + 1) * 2 bytes,
    // over the limit though fewer characters than it.
    QTest::newRow("tree over in bytes, not in characters")
        << QString(most / 2 + 1, QChar(u'\u00e9')) << QStringLiteral("A\r\nD")
        << QStringLiteral("The tree is %1 bytes; ").arg(Grouped((most / 2 + 1) * 2)) + limit;
    // The brackets add two bytes, so most - 1 characters become most + 1 in the argument.
    QTest::newRow("taxa list over once in brackets")
        << example << QString(most - 1, QChar(u'a'))
        << QStringLiteral("The taxa list is %1 bytes as passed to the engine; ").arg(Grouped(most + 1)) + limit;
    // Each "ab\r\n" line becomes "ab," in the argument: with most = 131,071 the box holds 43,689
    // lines, 174,756 characters, and the argument 131,069 bytes, within the limit.
    QTest::newRow("taxa box over, its argument within")
        << example << QStringLiteral("ab\r\n").repeated(most / 3 - 1) << QString();
    // Both are named: the tree of most + 7 bytes and the taxa of most characters, most + 2 with
    // brackets.
    QTest::newRow("both over") << QString(most + 7, QChar(u'A')) << QString(most, QChar(u'a'))
                               << QStringLiteral("The tree is %1 bytes and the taxa list is %2 bytes as passed to the "
                                                 "engine; ")
                                          .arg(Grouped(most + 7), Grouped(most + 2)) +
                                      limit;
  }
  void argumentTooLargeForTheEngine() {
    QFETCH(QString, tree);
    QFETCH(QString, taxa);
    QFETCH(QString, text);
    PrivateTempFolder folder;
    EngineSwap echo(EchoEngine());
    Form1 form;
    form.Text3->setText(tree);
    form.Text2->setText(taxa);
    Pick(form, 0);
    // An empty expected text means the engine started, so the echo shows the exact arguments it
    // got.
    if (text.isEmpty())
      CheckEchoed(form.Text4->text(), folder.Path(), {tree, BuildTaxaArgument(taxa), "2", "0"});
    else
      QCOMPARE(form.Text4->text(), text);
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  // Each fits in one argument, but not both in the room that arguments and environment share
  // (here 128 KiB, from a small stack size limit).
  void argumentsTooLargeTogetherForTheEngine() {
    PrivateTempFolder folder;
    Form1 form;
    // The tree's 100,000 bytes and the taxa's 40,002 with brackets each fit one argument, but not
    // together with the environment under the lowered stack limit.
    form.Text3->setText(QString(100000, QChar(u'A')));
    form.Text2->setText(QString(40000, QChar(u'a')));
    {
      // The limit is lowered only around the pick and restored as the scope closes; the total is
      // matched from 140,000 to 999,999 bytes since the environment's size varies.
      StackLimit small_stack(512 * 1024);
      QVERIFY(small_stack.Ready());
      Pick(form, 0);
    }
    const QRegularExpression expected(QStringLiteral(
        "^The tree \\(100,000 bytes\\), taxa list \\(40,002 bytes\\) and environment take "
        "(1[4-9][0-9]|[2-9][0-9][0-9]),[0-9]{3} bytes; programs can start with at most 131,072\\.\r\nRaise the stack "
        "limit \\(ulimit -s\\) before starting twigsnip, up to 6,291,456 bytes\\.$"));
    QVERIFY2(expected.match(form.Text4->text()).hasMatch(), qPrintable(form.Text4->text()));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  // The temporary folder is on a file system mounted noexec: the engine is written there but
  // cannot run; the result box names the folder and TMPDIR, and the file is deleted.
  void engineInANoexecTemporaryFolder() {
    PrivateTempFolder restores_tmpdir;
    NoexecFolder noexec;
    // Without a file system mounted noexec the test is skipped, giving the reason.
    if (!noexec.Ready()) QSKIP(qPrintable(noexec.SkipReason()));
    // Temporary files now go to the noexec folder, which must be empty after the run.
    qputenv("TMPDIR", QFile::encodeName(noexec.Path()));
    Form1 form;
    Pick(form, 0);
    QCOMPARE(form.Text4->text(),
             QStringLiteral("Programs cannot run from the temporary folder \"") + noexec.Path() +
                 QStringLiteral("\": it is on a file system mounted noexec, so the engine cannot start there. Start "
                                "twigsnip with TMPDIR naming another folder, one where programs can run."));
    QVERIFY(noexec.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  // The engine is written but no pipe can be made: an empty result, no message, no engine
  // started and the file deleted.
  void noPipe() {
    PrivateTempFolder folder;
    Form1 form;
    ShownMessage shown;
    {
      // One descriptor is enough to make and write the engine's file, not for a pipe.
      DescriptorsExhausted exhausted(1);
      QVERIFY(exhausted.Ready());
      // CatchMessageBoxes records every message box shown during the pick.
      shown = CatchMessageBoxes([&] { Pick(form, 0); });
    }
    QCOMPARE(shown.count, 0);
    QCOMPARE(form.Text4->text(), QString());
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void noTemporaryFileName() {
    PrivateTempFolder folder;
    // TMPDIR names a folder that does not exist, so no temporary file name can be had; one
    // critical box titled "twigsnip" reports it and the result stays empty.
    qputenv("TMPDIR", QFile::encodeName(folder.Path() + QStringLiteral("/missing")));
    Form1 form;
    form.show();
    const ShownMessage shown = CatchMessageBoxes([&] { Pick(form, 0); });
    QCOMPARE(shown.count, 1);
    QCOMPARE(shown.title, QStringLiteral("twigsnip"));
    QCOMPARE(shown.text, QStringLiteral("Unable to get temp file name!"));
    QCOMPARE(shown.icon, int(QMessageBox::Critical));
    QCOMPARE(form.Text4->text(), QString());
    QVERIFY(folder.Entries().isEmpty());
  }

  // The engine cannot be written: the message, an empty result, no engine and no file left.
  void engineCannotBeSaved() {
    PrivateTempFolder folder;
    // With the resource removed there is nothing to write, which gives the save message.
    EngineSwap missing(std::nullopt);
    Form1 form;
    form.show();
    const ShownMessage shown = CatchMessageBoxes([&] { Pick(form, 0); });
    QCOMPARE(shown.count, 1);
    QCOMPARE(shown.text, QStringLiteral("Unable to save resource item to disk!"));
    QCOMPARE(shown.icon, int(QMessageBox::Critical));
    QCOMPARE(form.Text4->text(), QString());
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void exitClosesTheWindow() {
    Form1 form;
    form.show();
    QVERIFY(form.isVisible());
    // Triggering File > Exit hides the window.
    form.Menus_Exit->trigger();
    QVERIFY(!form.isVisible());
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
