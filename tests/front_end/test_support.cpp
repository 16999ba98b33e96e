// The shared test helpers.
#include "tests/front_end/test_support.h"

#include "front_end/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace twigsnip::testing {
namespace {

// The names in a folder, hidden ones included.
QStringList FolderEntries(const QString& folder) {
  // The filter takes files, folders and system entries, hidden ones too, but leaves out "." and
  // "..", so an empty folder gives an empty list.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// holder_ is set up before path_, so path_ can copy the folder QTemporaryDir made from the XXXXXX
// template. TMPDIR's value and whether it was set at all are kept apart, so the destructor can
// tell a variable that was unset from one that was set empty.
PrivateTempFolder::PrivateTempFolder(const QString& name_part)
    : holder_(QDir::tempPath() + QStringLiteral("/twigsnip-test-") + name_part + QStringLiteral("-XXXXXX")),
      path_(holder_.path()),
      saved_(qgetenv("TMPDIR")),
      had_saved_(qEnvironmentVariableIsSet("TMPDIR")) {
  qputenv("TMPDIR", QFile::encodeName(path_));
}

PrivateTempFolder::~PrivateTempFolder() {
  if (had_saved_)
    qputenv("TMPDIR", saved_);
  else
    qunsetenv("TMPDIR");
}

QStringList PrivateTempFolder::Entries() const { return FolderEntries(path_); }

NoexecFolder::NoexecFolder()
    : holder_(QDir::tempPath() + QStringLiteral("/twigsnip-test-noexec-XXXXXX")) {
  // Each early return leaves mounted_ false with a reason, so a test can skip rather than fail.
  if (!holder_.isValid()) {
    reason_ = QStringLiteral("no temporary folder for the mount point");
    return;
  }
  if (::geteuid() != 0) {
    reason_ = QStringLiteral("mounting a noexec file system needs root");
    return;
  }
  // The tmpfs is mounted over the temporary folder. Anything written there therefore lands in
  // memory of at most 8 MB, with no exec, setuid or device files.
  if (::mount("twigsnip-test", QFile::encodeName(holder_.path()).constData(), "tmpfs",
              MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=8m,mode=0700") != 0) {
    reason_ = QStringLiteral("mounting a noexec tmpfs is not permitted here: ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  mounted_ = true;
}

NoexecFolder::~NoexecFolder() {
  // Detached at once even while something still holds it; the empty mount point then goes.
  if (mounted_) ::umount2(QFile::encodeName(holder_.path()).constData(), MNT_DETACH);
}

QStringList NoexecFolder::Entries() const { return FolderEntries(holder_.path()); }

// Only the soft limit is changed; the hard limit stays as read. If bytes is above the hard limit,
// setrlimit fails and Ready() stays false.
StackLimit::StackLimit(rlim_t bytes) {
  if (::getrlimit(RLIMIT_STACK, &saved_) != 0) return;
  rlimit lowered = saved_;
  lowered.rlim_cur = bytes;
  ready_ = ::setrlimit(RLIMIT_STACK, &lowered) == 0;
}

StackLimit::~StackLimit() {
  if (ready_) ::setrlimit(RLIMIT_STACK, &saved_);
}

QStringList OpenDescriptors() {
  return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// For example, with 0, 1, 2 and 5 open, the limit becomes 6. The loop takes 3 and 4 until EMFILE,
// and spare 2 then raises the limit to 8, leaving exactly 6 and 7 free.
DescriptorsExhausted::DescriptorsExhausted(int spare) {
  if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
  int highest = -1;
  for (const QString& name : OpenDescriptors()) highest = std::max(highest, name.toInt());
  rlimit lowered = saved_;
  lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return;
  // open always returns the lowest free number, so this fills every gap under the lowered limit.
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    taken_.push_back(fd);
  }
  // If open stopped for any reason other than the limit, ready_ stays false.
  if (errno != EMFILE) return;
  lowered.rlim_cur += static_cast<rlim_t>(spare);
  ready_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
}

DescriptorsExhausted::~DescriptorsExhausted() {
  ::setrlimit(RLIMIT_NOFILE, &saved_);
  for (const int fd : taken_) ::close(fd);
}

// With WNOHANG, waitpid returns 0 while children still run and a pid when one has ended. That case
// also reaps the ended child. Only -1 with ECHILD means there is none at all.
bool HasNoChildren() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// A missing or unreadable file gives empty bytes, just like an empty file.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// Right and bottom edges are converted on their own, and the size is their difference, so controls
// that share an edge in twips also share it in pixels. At 96 dpi, x 7 and width 1 give left 0 and
// right 1, so width 1; converting the width alone would give 0.
QRect TwipRect(const QWidget* window, const QRect& twips) {
  const qreal dpi = window->logicalDpiX();
  const int x = TwipsToPixels(twips.x(), dpi), y = TwipsToPixels(twips.y(), dpi);
  return {x, y, TwipsToPixels(twips.x() + twips.width(), dpi) - x, TwipsToPixels(twips.y() + twips.height(), dpi) - y};
}

// The timer only fires while an event loop runs, such as a modal box's own loop inside action.
// Each box seen overwrites title, text and icon, and count tallies them all.
ShownMessage CatchMessageBoxes(const std::function<void()>& action) {
  ShownMessage shown;
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown.title = box->windowTitle();
    shown.text = box->text();
    shown.icon = box->icon();
    ++shown.count;
    box->button(QMessageBox::Ok)->click();
  });
  watcher.start();
  action();
  watcher.stop();
  return shown;
}

}  // namespace twigsnip::testing
