// Screenshot tool: opens one of twigsnip's windows as it first shows, takes its picture from the
// screen and saves it as PNG (twigsnip_screenshot FILE [main|help|about]). Run it under a
// display, e.g. Xvfb.
#include "front_end/dialog.h"
#include "front_end/form1.h"
#include "front_end/frm_about.h"
#include "front_end/pictures.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const char* which = argc == 3 ? argv[2] : "main";
  if ((argc != 2 && argc != 3) ||
      (std::strcmp(which, "main") != 0 && std::strcmp(which, "help") != 0 && std::strcmp(which, "about") != 0)) {
    std::fprintf(stderr, "usage: twigsnip_screenshot FILE.png [main|help|about]\n");
    return 1;
  }
  QApplication::setApplicationName(QStringLiteral("twigsnip"));
  QApplication::setWindowIcon(twigsnip::ProgramIcon());
  twigsnip::Form1 form;
  QWidget* window = &form;
  if (std::strcmp(which, "help") == 0) {
    form.Menus_get_help_Click();
    window = form.HelpWindow();
  } else if (std::strcmp(which, "about") == 0) {
    form.Menus_twigsnip_Click();
    window = form.AboutWindow();
  } else {
    form.show();
  }
  window->move(0, 0);
  int status = 1;
  // Give the window time to be mapped and painted, then read it back from the screen.
  QTimer::singleShot(1500, [&] {
    const QRect frame = window->frameGeometry();
    QPixmap picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (picture.isNull()) picture = window->grab();
    status = picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    if (status != 0) std::fprintf(stderr, "twigsnip_screenshot: cannot write %s\n", argv[1]);
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
