// Helpers shared by twigsnip's tests: a private temporary folder and a noexec one, limits set for
// a while, checks that a run leaves no child, descriptor or file behind, the capture of message
// boxes and the places of controls given in twips.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <sys/resource.h>
#include <vector>

class QWidget;

namespace twigsnip::testing {

// Points TMPDIR at a new empty folder for as long as it lives, and restores it afterwards.
class PrivateTempFolder {
 public:
  explicit PrivateTempFolder(const QString& name_part = QStringLiteral("tmp"));
  ~PrivateTempFolder();
  QString Path() const { return path_; }
  QStringList Entries() const;  // the names in the folder, hidden ones included

 private:
  QTemporaryDir holder_;
  QString path_;
  QByteArray saved_;
  bool had_saved_;
};

// A new empty folder on a file system of its own mounted noexec (a small tmpfs), for as long as
// it lives. Mounting needs root and a system that permits it; when it cannot be made, Ready()
// is false and SkipReason() says why.
class NoexecFolder {
 public:
  NoexecFolder();
  ~NoexecFolder();
  NoexecFolder(const NoexecFolder&) = delete;
  NoexecFolder& operator=(const NoexecFolder&) = delete;
  bool Ready() const { return mounted_; }
  QString SkipReason() const { return reason_; }
  QString Path() const { return holder_.path(); }
  QStringList Entries() const;

 private:
  QTemporaryDir holder_;
  bool mounted_ = false;
  QString reason_;
};

// Sets this process's stack size limit (which its children inherit) for as long as it lives.
class StackLimit {
 public:
  explicit StackLimit(rlim_t bytes);
  ~StackLimit();
  StackLimit(const StackLimit&) = delete;
  StackLimit& operator=(const StackLimit&) = delete;
  bool Ready() const { return ready_; }

 private:
  rlimit saved_{};
  bool ready_ = false;
};

// The descriptors this process holds, by number.
QStringList OpenDescriptors();

// Leaves this process exactly `spare` free descriptors for as long as it lives: the limit on
// descriptors is lowered to just above the highest one open and every free number under it is
// taken. The limit and the free numbers come back when it goes.
class DescriptorsExhausted {
 public:
  explicit DescriptorsExhausted(int spare);
  ~DescriptorsExhausted();
  DescriptorsExhausted(const DescriptorsExhausted&) = delete;
  DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;
  bool Ready() const { return ready_; }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
  bool ready_ = false;
};

// True when this process has no child at all, running or ended.
bool HasNoChildren();

// The bytes of a file.
QByteArray FileBytes(const QString& path);

// What a message box showed.
struct ShownMessage {
  QString title;
  QString text;
  int icon = 0;  // QMessageBox::Icon
  int count = 0;
};

// The place of a control given in twips (left, top; width x height), in pixels at the window's
// logical DPI, each edge rounded on its own.
QRect TwipRect(const QWidget* window, const QRect& twips);

// Runs `action`; each message box it opens is read and closed with its OK button.
ShownMessage CatchMessageBoxes(const std::function<void()>& action);

}  // namespace twigsnip::testing
