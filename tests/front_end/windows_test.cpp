// Tests of the help and about windows and of the window building blocks: one help window
// however often it is asked for, the keys of the about box, what each window says, the
// program kept running by an open help window, and twips.
#include "front_end/controls.h"
#include "front_end/dialog.h"
#include "front_end/form1.h"
#include "front_end/frm_about.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace twigsnip;

namespace {

// Runs the deletions that closing a window asked for.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

int OpenHelpWindows() {
  int count = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<Dialog*>(window) != nullptr && window->isVisible()) ++count;
  return count;
}

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void twipsToPixels_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("an inch at 96 dpi") << 1440 << 96.0 << 96;
    QTest::newRow("15 twips a pixel") << 15 << 96.0 << 1;
    QTest::newRow("main window width") << 8880 << 96.0 << 592;
    QTest::newRow("at 120 dpi") << 8880 << 120.0 << 740;
    QTest::newRow("at 144 dpi") << 8880 << 144.0 << 888;
    QTest::newRow("rounds down below a half") << 7 << 96.0 << 0;
    QTest::newRow("rounds up from a half") << 8 << 96.0 << 1;
  }
  void twipsToPixels() {
    QFETCH(int, twips);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(TwipsToPixels(twips, dpi), pixels);
  }

  void helpOpenedTwiceIsOneWindow() {
    Form1 form;
    form.show();
    form.Menus_get_help->trigger();
    QPointer<Dialog> first = form.HelpWindow();
    QVERIFY(first && first->isVisible());
    form.Menus_get_help->trigger();
    QCOMPARE(form.HelpWindow(), first.data());
    QCOMPARE(OpenHelpWindows(), 1);
    QVERIFY(form.isVisible());  // the help window does not block or hide the main window
    first->OKButton->click();
    DeleteClosedWindows();
    QVERIFY(first.isNull());
    QCOMPARE(OpenHelpWindows(), 0);
  }

  void helpSaysWhatTheInputAndOptionsAre() {
    Dialog help;
    QCOMPARE(help.windowTitle(), QStringLiteral("Help"));
    QCOMPARE(help.Frame1[1]->title(), QStringLiteral("Phylogenies in NEWICK format"));
    QCOMPARE(help.Frame1[0]->title(), QStringLiteral("Branch Length Options"));
    QCOMPARE(help.Text1[1]->text(),
             QStringLiteral("TWIGSNIP creates a subtree from a tree formatted in NEWICK format. \r\n"
                            " For instance, the phylogeney to the right in NEWICK is as follows:\r\n"
                            "(B:1.2,D:3,(A:1.8,C:1.3,E:1.6):1);\r\n"));
    QVERIFY(help.Text1[0]->text().startsWith(QStringLiteral("In addition, TWIGSNIP can create subtrees")));
    QVERIFY(help.Text1[0]->text().endsWith(QStringLiteral("internode branch segments set to one).\r\n")));
    QCOMPARE(help.OKButton->text(), QStringLiteral("OK"));
  }

  // Texts edited while a window is open come back as they were when it is opened again.
  void reopenedHelpHasItsTextsBack() {
    Form1 form;
    form.Menus_get_help->trigger();
    form.HelpWindow()->Text1[1]->setText(QStringLiteral("edited"));
    form.HelpWindow()->close();
    DeleteClosedWindows();
    QVERIFY(form.HelpWindow() == nullptr);
    form.Menus_get_help->trigger();
    QVERIFY(form.HelpWindow()->Text1[1]->text().startsWith(QStringLiteral("TWIGSNIP creates")));
    form.HelpWindow()->close();
    DeleteClosedWindows();
  }

  void escapeKeepsHelpOpen() {
    Form1 form;
    form.Menus_get_help->trigger();
    QTest::keyClick(form.HelpWindow(), Qt::Key_Escape);
    QVERIFY(form.HelpWindow() != nullptr && form.HelpWindow()->isVisible());
    form.HelpWindow()->close();
    DeleteClosedWindows();
  }

  void aboutClosesWithEscapeEnterAndOk_data() {
    QTest::addColumn<int>("how");  // a key, or 0 for a click of OK
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("OK") << 0;
  }
  void aboutClosesWithEscapeEnterAndOk() {
    QFETCH(int, how);
    Form1 form;
    form.show();
    form.Menus_twigsnip->trigger();
    QPointer<frmAbout> about = form.AboutWindow();
    QVERIFY(about && about->isVisible());
    QVERIFY(form.isVisible());
    if (how == 0)
      QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    else
      QTest::keyClick(about, Qt::Key(how));
    QVERIFY(!about || !about->isVisible());
    DeleteClosedWindows();
    QVERIFY(about.isNull());
  }

  void aboutNamesTheProjectAndNoPerson() {
    frmAbout about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About TWIGSNIP"));
    QCOMPARE(about.lblTitle->text(), QStringLiteral("twigsnip"));
    QCOMPARE(about.Label1->text(), QStringLiteral("version 5.0"));
    const QStringList lines = about.Text1->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 6);  // five lines, each ending in CR LF
    QCOMPARE(lines.first(), QStringLiteral("the twigsnip developers"));
    QVERIFY(!about.Text1->text().contains(u'@'));
    QVERIFY(about.cmdOK->isDefault());
  }

  // The main window closed, an open help window keeps the program running until it is closed.
  void openHelpKeepsTheProgramRunning() {
    QApplication::setQuitOnLastWindowClosed(true);
    Form1 form;
    form.show();
    form.Menus_get_help->trigger();
    QPointer<Dialog> help = form.HelpWindow();
    bool help_open_after_main_closed = false;
    bool ended_by_itself = true;
    QTimer::singleShot(50, [&] { form.Menus_Exit->trigger(); });
    QTimer::singleShot(300, [&] {
      help_open_after_main_closed = help && help->isVisible() && !form.isVisible();
      if (help) help->OKButton->click();
    });
    QTimer::singleShot(20000, [&] {  // a safety net: the program should have ended long before
      ended_by_itself = false;
      QApplication::quit();
    });
    QApplication::exec();
    QVERIFY(help_open_after_main_closed);
    QVERIFY(ended_by_itself);
  }
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
