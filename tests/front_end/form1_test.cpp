// Tests of the main window, driven through its controls: the example at start, runs of the
// embedded engine, the taxa argument, the live checks and the failures a run can meet.
#include "front_end/form1.h"
#include "front_end/resources.h"
#include "tests/front_end/test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

using namespace twigsnip;
using namespace twigsnip::testing;

namespace {

// An engine that shows its path and the arguments it was given, each in <>, then runs `tail`.
QByteArray EchoEngine(const QByteArray& tail = "exit 0\n") {
  return QByteArray("#!/bin/sh\nprintf '<%s>' \"$0\"; for a do printf '<%s>' \"$a\"; done\n") + tail +
         QByteArray(3, '\0');
}

// Swaps the embedded engine for other bytes (or none) for as long as it lives.
class EngineSwap {
 public:
  explicit EngineSwap(const std::optional<QByteArray>& bytes) : original_(*LoadResData(101, QStringLiteral("CUSTOM"))) {
    if (bytes)
      AddResource(QStringLiteral("CUSTOM"), 101, *bytes);
    else
      RemoveResource(QStringLiteral("CUSTOM"), 101);
  }
  ~EngineSwap() { AddResource(QStringLiteral("CUSTOM"), 101, original_); }

 private:
  QByteArray original_;
};

// Picks the list item at `index` from the keyboard, as a user does with the arrow keys.
void Pick(Form1& form, int index) {
  form.Combo1->setCurrentIndex(index - 1);
  QTest::keyClick(form.Combo1, Qt::Key_Down);
  QCOMPARE(form.Combo1->currentIndex(), index);
}

// Checks the echo engine's output: it ran as a temporary file of `folder` and got `arguments`.
void CheckEchoed(const QString& shown, const QString& folder, const QStringList& arguments) {
  const QRegularExpression path(QStringLiteral("^<") + QRegularExpression::escape(folder) +
                                QStringLiteral("/~rs[0-9A-F]{1,4}\\.tmp>"));
  const QRegularExpressionMatch match = path.match(shown);
  QVERIFY2(match.hasMatch(), qPrintable(shown.left(200)));
  QString expected;
  for (const QString& argument : arguments) expected += QLatin1Char('<') + argument + QLatin1Char('>');
  QCOMPARE(shown.mid(match.capturedLength()), expected);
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

  // The example picked with "Conserve BL" and "include" runs the embedded engine.
  void exampleRun() {
    PrivateTempFolder folder;
    Form1 form;
    form.show();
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
    form.Combo1->showPopup();
    QAbstractItemView* list = form.Combo1->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex item = list->model()->index(2, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    QTRY_COMPARE(form.Combo1->currentText(), QStringLiteral("Constant BL = 1"));
    QCOMPARE(form.Text4->text(), QStringLiteral("(A:1,D:3);\r\n"));
    QVERIFY(folder.Entries().isEmpty());
  }

  void everyOptionRunsTheEngine_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<QString>("result");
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
    if (exclude) form.Option2->click();
    Pick(form, index);
    QCOMPARE(form.Text4->text(), result);
    QVERIFY(folder.Entries().isEmpty());
  }

  void taxaArgument_data() {
    QTest::addColumn<QString>("taxa");
    QTest::addColumn<QString>("argument");
    QTest::newRow("two lines") << QStringLiteral("A\r\nD") << QStringLiteral("(A,D)");
    QTest::newRow("line feed alone passes over the next character") << QStringLiteral("A\nDE") << QStringLiteral("(A,E)");
    QTest::newRow("carriage return alone too") << QStringLiteral("A\rDE") << QStringLiteral("(A,E)");
    QTest::newRow("trailing line break") << QStringLiteral("A\r\nD\r\n") << QStringLiteral("(A,D,)");
    QTest::newRow("blank line") << QStringLiteral("A\r\n\r\nD") << QStringLiteral("(A,,D)");
    QTest::newRow("empty box") << QString() << QStringLiteral("()");
    QTest::newRow("blanks, tabs, brackets and commas pass") << QStringLiteral("A B\t(C),D") << QStringLiteral("(A B\t(C),D)");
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
    QVERIFY(folder.Path().contains(u' '));
    {
      EngineSwap echo(EchoEngine());
      Form1 form;
      form.Text3->setText(QStringLiteral("(A:1, B:2);\r\n"));
      form.Text2->setText(QStringLiteral("A B\r\nC"));
      Pick(form, 1);
      CheckEchoed(form.Text4->text(), folder.Path(), {"(A:1, B:2);\r\n", "(A B,C)", "2", "2"});
    }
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
    QTest::mouseClick(form.Option2, Qt::LeftButton);
    QVERIFY(form.Option2->isChecked() && !form.Option1->isChecked());
    Pick(form, 2);
    QCOMPARE(form.Combo1->currentText(), QStringLiteral("Constant BL = 1"));
    CheckEchoed(form.Text4->text(), folder.Path(), {"(A:1,(B:2,(C:1,D:1):1):1);", "(A,D)", "1", "1"});
  }

  void aRunChangesOnlyTheResultBox() {
    PrivateTempFolder folder;
    Form1 form;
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
    form.Combo1->setEditText(text);
    const ShownMessage shown = CatchMessageBoxes([&] { form.Combo1_Click(); });
    QCOMPARE(shown.count, 0);
    QCOMPARE(form.Text4->text(), QString());
    QVERIFY(folder.Entries().isEmpty());
  }

  void treeCheck_data() {
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("caption");  // empty: the label is hidden
    QTest::newRow("the example") << QStringLiteral("(A:1,(B:2,(C:1,D:1):1):1);") << QString();
    QTest::newRow("a space") << QStringLiteral("(A:1, B:2);") << QStringLiteral("Error: remove all spaces!");
    QTest::newRow("unequal brackets") << QStringLiteral("((A,B);") << QStringLiteral("Error: missing brackets!");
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
    QTest::newRow("two lines") << QStringLiteral("A\r\nD") << QString();
    QTest::newRow("a space") << QStringLiteral("A D") << QStringLiteral("Error: delete all spaces!");
    QTest::newRow("break at end") << QStringLiteral("A\r\nD\r\n") << QStringLiteral("Error: delete all carriage return at end!");
    QTest::newRow("break at end overrides a space") << QStringLiteral("A D\r\n")
                                                    << QStringLiteral("Error: delete all carriage return at end!");
    QTest::newRow("carriage return alone at end") << QStringLiteral("A\r") << QString();
  }
  void taxaCheck() {
    QFETCH(QString, taxa);
    QFETCH(QString, caption);
    Form1 form;
    form.Text2->setText(taxa);
    QCOMPARE(form.Label2[1]->isHidden(), caption.isEmpty());
    if (!caption.isEmpty()) QCOMPARE(form.Label2[1]->text(), caption);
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
    QTest::keyClick(form.Text2, Qt::Key_Return);
    QTest::keyClicks(form.Text2, QStringLiteral("D"));
    QCOMPARE(form.Text2->text(), QStringLiteral("A\r\nD"));
    QVERIFY(form.Label2[1]->isHidden());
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
    QCOMPARE(form.Text4->text(), QStringLiteral("Run-time error...\r\n"
                                                "phylogy format incorrect, unbalanced paraenthese...\r\n"
                                                "...now exiting to system...\r\n"
                                                "The engine ended with exit status 1.\r\n"));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void engineStoppedBySignalIsShown() {
    PrivateTempFolder folder;
    EngineSwap crashing(EchoEngine("echo; kill -SEGV $$\n"));
    Form1 form;
    Pick(form, 0);
    QVERIFY2(form.Text4->text().endsWith(QStringLiteral("\nThe engine was stopped by signal 11.\r\n")),
             qPrintable(form.Text4->text()));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void engineThatCannotStart() {
    PrivateTempFolder folder;
    EngineSwap garbage(QByteArray("\x7f" "ELF but not really") + QByteArray(3, '\0'));
    Form1 form;
    Pick(form, 0);
    QCOMPARE(form.Text4->text(), QStringLiteral("Failed to create process, check the path of the command line."));
    QVERIFY(folder.Entries().isEmpty());
    QVERIFY(HasNoChildren());
  }

  void noTemporaryFileName() {
    PrivateTempFolder folder;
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
    form.Menus_Exit->trigger();
    QVERIFY(!form.isVisible());
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
