// The help window.
#include "front_end/dialog.h"

#include "front_end/pictures.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>

namespace twigsnip {
namespace {

// Setting the Window colour alone is not painted; autofill makes the widget clear its background
// with it.
void FillWhite(QWidget* control) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Window, Qt::white);
  control->setPalette(palette);
  control->setAutoFillBackground(true);
}

}  // namespace

Dialog::Dialog() : QDialog(nullptr) {
  // Closing destroys the window, so the next Help request from the main window builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose);
  // Fixed dialog border, no minimise or maximise button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Help"));
  setWindowIcon(ProgramIcon());
  FillWhite(this);
  // Sizes convert at the dialog's logical DPI; at 96 dpi, 8730 by 7020 twips is 582 by 468 pixels.
  const TwipScale twips(this);
  setFixedSize(twips.Size(8730, 7020));
  move(twips.Point(2760, 3750));

  // Index 1 is the upper frame and index 0 the lower one.
  Frame1[1] = new QGroupBox(QStringLiteral("Phylogenies in NEWICK format"), this);
  twips.Place(Frame1[1], 240, 240, 8295, 1455);
  Frame1[0] = new QGroupBox(QStringLiteral("Branch Length Options"), this);
  twips.Place(Frame1[0], 240, 1920, 8295, 4335);
  // White frames with the caption on their top edge.
  for (QGroupBox* frame : Frame1)
    frame->setStyleSheet(QStringLiteral(
        "QGroupBox { background-color: white; border: 1px solid #b9c3cc; border-radius: 3px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0 3px; }"));

  for (int i = 0; i < 2; ++i) {
    // Each text box is a child of its frame, so the places given below are measured from that
    // frame's corner.
    Text1[i] = new TextBox(Frame1[i]);
    Text1[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1[i]->setFont(NamedFont(QStringLiteral("MS Sans Serif"), 8.25));
  }
  twips.Place(Text1[1], 240, 480, 5415, 735);
  Text1[1]->setText(QString::fromLatin1(kNewickHelpText));
  twips.Place(Text1[0], 240, 480, 7695, 735);
  Text1[0]->setText(QString::fromLatin1(kBranchLengthHelpText));

  Image2 = new PictureBox(Frame1[1], DrawExampleTree);
  twips.Place(Image2, 6240, 240, 1350, 1110);
  Image1[0] = new PictureBox(Frame1[0], DrawBranchLengthFigure);
  twips.Place(Image1[0], 120, 1320, 8040, 2745);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  twips.Place(OKButton, 7320, 6480, 1215, 375);
  OKButton->setAutoDefault(false);
  connect(OKButton, &QPushButton::clicked, this, &Dialog::OKButton_Click);
  // The OK button starts with the focus, so Space presses it at once.
  OKButton->setFocus();
}

void Dialog::OKButton_Click() { close(); }

void Dialog::keyPressEvent(QKeyEvent* event) {
  // The help window has no cancel button: Esc does not close it.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Accepting and returning keeps QDialog from handling Esc, which would reject and close the
    // dialog; Esc with a modifier still reaches it.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace twigsnip
