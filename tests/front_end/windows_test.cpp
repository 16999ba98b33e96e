// Tests of the help and about windows and of the window building blocks: one help window
// however often it is asked for, the keys of the about box, what each window says, the
// program kept running by an open help window, and twips.
#include "front_end/controls.h"
#include "front_end/dialog.h"
#include "front_end/form1.h"
#include "front_end/frm_about.h"
#include "front_end/pictures.h"
#include "tests/front_end/test_support.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QTextDocument>
#include <QTextOption>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace twigsnip;
using twigsnip::testing::TwipRect;

namespace {

// Runs the deletions that closing a window asked for.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A Dialog that is hidden but still alive is not counted.
int OpenHelpWindows() {
  int count = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<Dialog*>(window) != nullptr && window->isVisible()) ++count;
  return count;
}

// The keys are the names used in the data rows. An unknown name gives nullptr from QHash::value,
// which the test checks before use.
QWidget* HelpControl(Dialog& help, const QString& name) {
  const QHash<QString, QWidget*> controls{
      {QStringLiteral("Frame1(1)"), help.Frame1[1]}, {QStringLiteral("Text1(1)"), help.Text1[1]},
      {QStringLiteral("Image2"), help.Image2},       {QStringLiteral("Frame1(0)"), help.Frame1[0]},
      {QStringLiteral("Text1(0)"), help.Text1[0]},   {QStringLiteral("Image1(0)"), help.Image1[0]},
      {QStringLiteral("OKButton"), help.OKButton},
  };
  return controls.value(name);
}

// Same lookup for the about box; an unknown name gives nullptr.
QWidget* AboutControl(frmAbout& about, const QString& name) {
  const QHash<QString, QWidget*> controls{
      {QStringLiteral("picIcon"), about.picIcon}, {QStringLiteral("lblTitle"), about.lblTitle},
      {QStringLiteral("Label1"), about.Label1},   {QStringLiteral("Text1"), about.Text1},
      {QStringLiteral("cmdOK"), about.cmdOK},
  };
  return controls.value(name);
}

// A paint device that keeps the texts drawn on it, in drawing order, with their baselines.
class TextRecorder : public QPaintDevice {
 public:
  // at is the baseline point QPainter passed to drawTextItem, in device pixels.
  struct Drawn {
    QString text;
    QPointF at;
  };
  // The device reports the given size and dpi, so fonts and QFontMetricsF scale as they would on a
  // screen at that dpi.
  TextRecorder(int width, int height, int dpi) : width_(width), height_(height), dpi_(dpi) {}
  // paintEngine is const but hands out a mutable engine, which is why engine_ is declared mutable.
  QPaintEngine* paintEngine() const override { return &engine_; }
  const std::vector<Drawn>& Texts() const { return engine_.texts; }

 protected:
  // Any metric not listed falls back to QPaintDevice's own answer. The scaled pixel ratio returns
  // the scale factor itself, which stands for a ratio of 1.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return width_;
      case PdmHeight: return height_;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return dpi_;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return QPaintDevice::metric(metric);
    }
  }

 private:
  // The engine claims every feature, so QPainter hands it calls as they are, without emulating. It
  // keeps only text items and drops all other drawing.
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawLines(const QLineF*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override { texts.push_back({item.text(), at}); }
    Type type() const override { return QPaintEngine::User; }
    std::vector<Drawn> texts;
  };
  mutable Engine engine_;
  int width_, height_, dpi_;
};

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row is pixels = twips × dpi / 1440, rounded to the nearest. For example, 8880 × 120 /
  // 1440 = 740, and 7 × 96 / 1440 ≈ 0.47 rounds to 0 while 8 gives ≈ 0.53 and rounds to 1.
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

  // Places and sizes in twips; controls in a frame are placed from the frame's corner.
  void helpControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");  // the frame it lies in, or empty for the window
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Frame1(1)") << QStringLiteral("Frame1(1)") << QString() << QRect(240, 240, 8295, 1455);
    QTest::newRow("Text1(1)") << QStringLiteral("Text1(1)") << QStringLiteral("Frame1(1)") << QRect(240, 480, 5415, 735);
    QTest::newRow("Image2") << QStringLiteral("Image2") << QStringLiteral("Frame1(1)") << QRect(6240, 240, 1350, 1110);
    QTest::newRow("Frame1(0)") << QStringLiteral("Frame1(0)") << QString() << QRect(240, 1920, 8295, 4335);
    QTest::newRow("Text1(0)") << QStringLiteral("Text1(0)") << QStringLiteral("Frame1(0)") << QRect(240, 480, 7695, 735);
    QTest::newRow("Image1(0)") << QStringLiteral("Image1(0)") << QStringLiteral("Frame1(0)") << QRect(120, 1320, 8040, 2745);
    QTest::newRow("OKButton") << QStringLiteral("OKButton") << QString() << QRect(7320, 6480, 1215, 375);
  }
  // Every row also checks the window: 8730 by 7020 twips, with equal minimum and maximum sizes so
  // it cannot be resized.
  void helpControls() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    Dialog help;
    QCOMPARE(help.size(), TwipRect(&help, QRect(0, 0, 8730, 7020)).size());
    QCOMPARE(help.minimumSize(), help.maximumSize());
    QWidget* control = HelpControl(help, name);
    QVERIFY(control != nullptr);
    // An empty container means the control sits on the window itself. Otherwise the expected
    // parent is looked up by its name in the same table.
    QCOMPARE(control->parentWidget(), container.isEmpty() ? static_cast<QWidget*>(&help) : HelpControl(help, container));
    QCOMPARE(control->geometry(), TwipRect(&help, twips));
  }

  void aboutControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("picIcon") << QStringLiteral("picIcon") << QRect(240, 240, 480, 480);
    QTest::newRow("lblTitle") << QStringLiteral("lblTitle") << QRect(855, 360, 1725, 600);
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(1163, 840, 1095, 255);
    QTest::newRow("Text1") << QStringLiteral("Text1") << QRect(143, 1320, 3135, 975);
    QTest::newRow("cmdOK") << QStringLiteral("cmdOK") << QRect(1080, 2520, 1260, 345);
  }
  // The about box is 3405 by 3030 twips and fixed in size. Every listed control sits directly on
  // it.
  void aboutControls() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    frmAbout about;
    QCOMPARE(about.size(), TwipRect(&about, QRect(0, 0, 3405, 3030)).size());
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QWidget* control = AboutControl(about, name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), &about);
    QCOMPARE(control->geometry(), TwipRect(&about, twips));
  }

  // The title in Franklin Gothic Book 14.25 bold italic, black and centred; the version
  // centred; the author block centred in MS Sans Serif 8.25 bold.
  void aboutFontsAndAlignment() {
    frmAbout about;
    const QFont title = about.lblTitle->font();
    QCOMPARE(title.families().value(0), QStringLiteral("Franklin Gothic Book"));
    QCOMPARE(title.pointSizeF(), 14.25);
    QVERIFY(title.bold() && title.italic());
    QCOMPARE(about.lblTitle->palette().color(QPalette::WindowText), QColor(Qt::black));
    // The mask keeps only the horizontal bits, so any vertical alignment is ignored.
    QCOMPARE(about.lblTitle->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(about.Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QFont block = about.Text1->font();
    QCOMPARE(block.families().value(0), QStringLiteral("MS Sans Serif"));
    QCOMPARE(block.pointSizeF(), 8.25);
    QVERIFY(block.bold());
    // Text1's alignment lives in its document's default text option, not in a widget property.
    QCOMPARE(about.Text1->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(about.Text1->frameShape(), QFrame::NoFrame);
  }

  // The help figure: the full tree at left, and under the heading SUBTREES the subtree of D, A
  // and E three times, each under its label.
  void branchLengthFigureHasEachSubtreeUnderItsLabel_data() {
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("144 dpi") << 144;
  }
  // The figure is drawn at two dpis, so the layout checks hold however fonts scale.
  void branchLengthFigureHasEachSubtreeUnderItsLabel() {
    QFETCH(int, dpi);
    // 8040 by 2745 twips is the size Image1(0) has in the help window rows.
    const int width = TwipsToPixels(8040, dpi), height = TwipsToPixels(2745, dpi);
    TextRecorder figure(width, height, dpi);
    {
      // The painter is scoped so painting ends before the recorded texts are read.
      QPainter painter(&figure);
      DrawBranchLengthFigure(painter, QRectF(0, 0, width, height));
    }
    const std::vector<TextRecorder::Drawn>& texts = figure.Texts();
    // The first "SUBTREES" splits the texts. Those drawn before it belong to the full tree, and
    // those after it to the subtrees and their labels.
    const auto heading = std::find_if(texts.begin(), texts.end(),
                                      [](const TextRecorder::Drawn& drawn) { return drawn.text == QLatin1String("SUBTREES"); });
    QVERIFY(heading != texts.end());
    QString full_tree_tips, labels, subtree_tips;
    qreal lowest_label = 0, highest_subtree_tip = height;
    // Single-letter texts count as tips; longer texts after the heading count as labels. The
    // heading itself falls into neither branch.
    for (auto drawn = texts.begin(); drawn != texts.end(); ++drawn) {
      // Every baseline must lie inside the device, so nothing is drawn off the figure.
      QVERIFY2(drawn->at.x() >= 0 && drawn->at.y() > 0 && drawn->at.y() <= height, qPrintable(drawn->text));
      if (drawn < heading) {
        if (drawn->text.size() == 1) full_tree_tips += drawn->text;
      } else if (drawn->text.size() == 1) {
        subtree_tips += drawn->text;
        highest_subtree_tip = std::min(highest_subtree_tip, drawn->at.y());
      } else if (drawn > heading) {
        labels += drawn->text;
        lowest_label = std::max(lowest_label, drawn->at.y());
        QVERIFY(drawn->at.y() > heading->at.y());
      }
    }
    QCOMPARE(full_tree_tips, QStringLiteral("BDACE"));
    QCOMPARE(subtree_tips, QStringLiteral("DAEDAEDAE"));
    // Spaces are removed, so it does not matter whether a label is drawn whole or word by word.
    QCOMPARE(labels.remove(u' '), QStringLiteral("conservedbranch-lengthsconstantbranch-lengthsPagel'sbranch-lengths"));
    // A tip letter's top is its baseline minus the cap height. The lowest label's baseline must
    // sit above the highest subtree tip's top, so no label overlaps a subtree.
    const qreal tip_height = QFontMetricsF(QFont(), &figure).capHeight();
    QVERIFY2(lowest_label < highest_subtree_tip - tip_height,
             qPrintable(QStringLiteral("labels down to %1, subtrees from %2").arg(lowest_label).arg(highest_subtree_tip)));
  }

  void helpOpenedTwiceIsOneWindow() {
    Form1 form;
    form.show();
    form.Menus_get_help->trigger();
    // QPointer becomes null once the dialog is deleted, which the test checks after closing it.
    QPointer<Dialog> first = form.HelpWindow();
    QVERIFY(first && first->isVisible());
    form.Menus_get_help->trigger();
    QCOMPARE(form.HelpWindow(), first.data());
    QCOMPARE(OpenHelpWindows(), 1);
    QVERIFY(form.isVisible());  // the help window does not block or hide the main window
    // OK closes the window, and the deletion it asked for runs only when posted DeferredDelete
    // events are sent.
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
    // The texts end lines with CR LF, and these must be kept as they are.
    QCOMPARE(help.Text1[1]->text(),
             QStringLiteral("TWIGSNIP creates a subtree from a tree formatted in NEWICK format. \r\n"
                            " For instance, the phylogeney to the right in NEWICK is as follows:\r\n"
                            "(B:1.2,D:3,(A:1.8,C:1.3,E:1.6):1);\r\n"));
    QCOMPARE(help.Text1[0]->text(),
             QStringLiteral("In addition, TWIGSNIP can create subtrees with arbitrary scaling among internode "
                            "branch-lengths (see Figure below), following: a) the speciation model of evolution (all "
                            "intervening nodes scaled to a distance of 1.0) and b) Pagel's (1992) method (all taxa "
                            "lined up with internode branch segments set to one).\r\n"));
    for (TextBox* box : help.Text1) {
      QCOMPARE(box->frameShape(), QFrame::NoFrame);
      QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    QCOMPARE(help.OKButton->text(), QStringLiteral("OK"));
  }

  // Texts edited while a window is open come back as they were when it is opened again.
  void reopenedHelpHasItsTextsBack() {
    Form1 form;
    form.Menus_get_help->trigger();
    // After the edit, the window is closed and deleted. HelpWindow() then returns null, so the
    // next trigger builds a new dialog with its texts as first set.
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
    // Escape is sent straight to the help window. Afterwards the window must still exist and be
    // shown.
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
  // The same open-and-close steps run once for each way of closing: Esc, Enter, or a click on OK.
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
    // Closing may already have deleted the box, so a null pointer is accepted as well as a hidden
    // window.
    QVERIFY(!about || !about->isVisible());
    DeleteClosedWindows();
    QVERIFY(about.isNull());
  }

  void aboutNamesTheProjectAndNoPerson() {
    frmAbout about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About TWIGSNIP"));
    QCOMPARE(about.lblTitle->text(), QStringLiteral("twigsnip"));
    QCOMPARE(about.Label1->text(), QStringLiteral("version 5.0"));
    // Splitting on CR LF leaves an empty last item after the final line ending.
    const QStringList lines = about.Text1->text().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 6);  // five lines, each ending in CR LF
    QCOMPARE(lines.first(), QStringLiteral("the twigsnip developers"));
    // No '@' means the author block holds no e-mail address.
    QVERIFY(!about.Text1->text().contains(u'@'));
    QVERIFY(about.cmdOK->isDefault());
  }

  // The main window closed, an open help window keeps the program running until it is closed.
  void openHelpKeepsTheProgramRunning() {
    // With this setting, exec returns once the last visible window has closed. So it ends only
    // after both the main and help windows are gone.
    QApplication::setQuitOnLastWindowClosed(true);
    Form1 form;
    form.show();
    form.Menus_get_help->trigger();
    QPointer<Dialog> help = form.HelpWindow();
    bool help_open_after_main_closed = false;
    bool ended_by_itself = true;
    // At 50 ms the main window exits. At 300 ms the test records whether help was still open
    // alone, then clicks OK, which should end the loop.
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

// QTEST_MAIN creates the QApplication that the tests and QApplication::exec rely on.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
