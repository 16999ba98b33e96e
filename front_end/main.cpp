// twigsnip: the window in which a user prunes a Newick tree with the embedded heartwood engine.
#include "front_end/form1.h"
#include "front_end/pictures.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("twigsnip"));
  QApplication::setApplicationVersion(QStringLiteral("5.00"));
  QApplication::setOrganizationName(QStringLiteral("Include or exclude taxa from trees"));
  QGuiApplication::setDesktopFileName(QStringLiteral("twigsnip"));
  QApplication::setWindowIcon(twigsnip::ProgramIcon());

  twigsnip::Form1 form;
  form.show();
  return QApplication::exec();
}
