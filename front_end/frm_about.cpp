// The about box.
#include "front_end/frm_about.h"

#include "front_end/pictures.h"

#include <QLabel>
#include <QPushButton>

namespace twigsnip {

// Builds the box as a top-level window. WA_DeleteOnClose deletes the object once it closes, so a
// QPointer that holds it, as Form1's does, turns null. WA_QuitOnClose lets closing it end the
// application when no other window with that attribute is still open.
frmAbout::frmAbout() : QDialog(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About TWIGSNIP"));
  setWindowIcon(ProgramIcon());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  // Every size and place below goes through twips, so the numbers are in its units, not in pixels.
  const TwipScale twips(this);
  setFixedSize(twips.Size(3405, 3030));
  move(twips.Point(2340, 1935));

  picIcon = new PictureBox(this, DrawProgramIcon);
  twips.Place(picIcon, 240, 240, 480, 480);

  lblTitle = new QLabel(QStringLiteral("twigsnip"), this);
  twips.Place(lblTitle, 855, 360, 1725, 600);
  lblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblTitle->setFont(NamedFont(QStringLiteral("Franklin Gothic Book"), 14.25, true, true));
  QPalette black = lblTitle->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  lblTitle->setPalette(black);

  Label1 = new QLabel(QStringLiteral("version 5.0"), this);
  twips.Place(Label1, 1163, 840, 1095, 255);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setFont(NamedFont(QStringLiteral("MS Sans Serif"), 8.25));

  Text1 = new TextBox(this);
  twips.Place(Text1, 143, 1320, 3135, 975);
  Text1->SetCentred();
  Text1->setFont(NamedFont(QStringLiteral("MS Sans Serif"), 8.25, true));
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text1->setText(QString::fromLatin1(kAuthorBlock));

  Line1[0] = new LineControl(this, twips, 105, 2460, 5654, 2460, 2, Qt::white);
  // lower() stacks the line beneath its sibling controls, so wherever they overlap the line stays
  // behind them.
  Line1[0]->lower();

  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  twips.Place(cmdOK, 1080, 2520, 1260, 345);
  cmdOK->setDefault(true);  // Enter clicks it; Esc closes the box (the dialog's reject) as it would
  connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  // The button gets the focus when the box first shows, so a key press reaches it without a click.
  cmdOK->setFocus();
}

// close() also destroys the box, because of WA_DeleteOnClose.
void frmAbout::cmdOK_Click() { close(); }

}  // namespace twigsnip
