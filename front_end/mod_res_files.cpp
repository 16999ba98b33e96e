// Temporary file names and writing a resource to disk, on the POSIX file calls.
#include "front_end/mod_res_files.h"

#include "front_end/resources.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twigsnip {
namespace {

// The run-time error number that stands for a failed file call's errno.
std::int32_t FileErrorNumber(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return 76;  // the file is created when missing, so a folder is
    case EACCES: case EPERM: case EROFS: case ETXTBSY: return 70;
    case ENOSPC: case EDQUOT: case EFBIG: return 61;
    case EMFILE: case ENFILE: return 67;
    case ELOOP: case EISDIR: case ENAMETOOLONG: return 75;
    default: return 57;
  }
}

QString TempFolder(const QString& folder) {
  if (!folder.isEmpty()) return folder;
  const QString from_environment = qEnvironmentVariable("TMPDIR");
  return from_environment.isEmpty() ? QStringLiteral("/tmp") : from_environment;
}

// Creates `name` exclusively, owner-only; returns 0, or the errno of the failure.
int CreateExclusively(const QString& name) {
  const QByteArray native = QFile::encodeName(name);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return errno;
  // The umask may have taken the owner's write permission away; set exactly rw for the owner.
  const int chmod_error = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
  ::close(fd);
  if (chmod_error != 0) ::unlink(native.constData());
  return chmod_error;
}

}  // namespace

bool MakeTempFileName(const QString& folder, const QString& prefix, std::int16_t unique, QString& path) {
  QString directory = TempFolder(folder);
  if (!directory.endsWith(u'/')) directory += u'/';
  const QString head = directory + prefix.left(3);
  const auto name_of = [&](unsigned number) {
    return head + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
  };

  path.clear();
  if (unique != 0) {
    const QString name = name_of(static_cast<std::uint16_t>(unique));
    if (CreateExclusively(name) != 0) return false;
    path = name;
    return true;
  }
  // Numbers 1 to FFFF, starting at a random one and going round until a free name is found.
  const unsigned start = QRandomGenerator::global()->bounded(1u, 0x10000u);
  for (unsigned step = 0; step < 0xFFFFu; ++step) {
    const unsigned number = (start - 1 + step) % 0xFFFFu + 1;
    const QString name = name_of(number);
    const int error = CreateExclusively(name);
    if (error == 0) {
      path = name;
      return true;
    }
    if (error != EEXIST) return false;
  }
  return false;
}

std::int32_t SaveResourceToFile(std::int16_t id, const QString& type_name, const QString& path) {
  const std::optional<QByteArray> bytes = LoadResData(id, type_name);
  if (!bytes) return 326;

  // The file is normally the new, empty one MakeTempFileName made; it is written from its first
  // byte, never through a link.
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return FileErrorNumber(errno);

  int error = 0;
  const char* at = bytes->constData();
  qsizetype left = bytes->size();
  while (left > 0 && error == 0) {
    const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
    if (written < 0) {
      if (errno != EINTR) error = errno;
    } else {
      at += written;
      left -= written;
    }
  }
  if (error == 0 && ::fchmod(fd, S_IRWXU) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error == 0 ? 0 : FileErrorNumber(error);
}

QString TrimAtNul(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(u'\0'));
  return nul >= 0 ? text.left(nul) : text;
}

}  // namespace twigsnip
