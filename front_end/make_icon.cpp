// Build tool: writes the program icon as PNG files for the desktop (twigsnip_icon FOLDER SIZE...
// writes FOLDER/SIZExSIZE/twigsnip.png for each size).
#include "front_end/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");  // no display is needed to draw
  QGuiApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: twigsnip_icon FOLDER SIZE...\n");
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = QString::fromLatin1(argv[i]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "twigsnip_icon: bad size %s\n", argv[i]);
      return 1;
    }
    const QString sized = QStringLiteral("%1/%2x%2").arg(folder).arg(size);
    if (!QDir().mkpath(sized) || !twigsnip::ProgramIconImage(size).save(sized + QStringLiteral("/twigsnip.png"))) {
      std::fprintf(stderr, "twigsnip_icon: cannot write %s\n", qPrintable(sized));
      return 1;
    }
  }
  return 0;
}
