// The command runner on POSIX: a pipe, posix_spawn and waitpid.
#include "front_end/cmd_output.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace twigsnip {
namespace {

constexpr int kChunk = 1024;

// Code page 437's characters 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kUpperHalf437 = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};

// A pipe whose two ends are numbered 3 or above (so that placing the write end on 1 or 2 in
// the child always makes a new descriptor) and are closed on exec.
bool MakePipe(int ends[2]) {
  int raw[2];
  if (::pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = raw[i] >= 3 ? raw[i] : ::fcntl(raw[i], F_DUPFD_CLOEXEC, 3);
    if (ends[i] != raw[i]) ::close(raw[i]);
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) ::close(ends[i]);
  return false;
}

// Closes a descriptor once; close is not retried after EINTR, as the descriptor is gone then.
void CloseOnce(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts the child; returns its process id, or -1 when it could not be started, with the
// reason's errno in `error`.
pid_t Spawn(const QStringList& arguments, int write_end, bool capture_output, bool capture_error, int& error) {
  error = 0;
  std::vector<QByteArray> native;
  native.reserve(static_cast<std::size_t>(arguments.size()));
  for (const QString& argument : arguments) native.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& argument : native) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if ((error = posix_spawn_file_actions_init(&actions)) != 0) return -1;
  if ((error = posix_spawnattr_init(&attributes)) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }

  // Each step is made only while every step before it succeeded; the first failure's error
  // number is kept.
  error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const auto place = [&](int target, bool captured) {
    if (error == 0)
      error = captured ? posix_spawn_file_actions_adddup2(&actions, write_end, target)
                       : posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
  };
  place(1, capture_output);
  place(2, capture_error);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing else of this process reaches the child, even a descriptor opened without O_CLOEXEC.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  // Its own session (so no controlling terminal), no blocked signals, every signal's default
  // action.
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  if (error == 0)
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &no_signals);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &all_signals);

  pid_t child = -1;
  if (error == 0 && arguments.isEmpty()) error = ENOENT;  // no program named
  if (error == 0) {
    const char* program = argv.front();
    const bool has_path = std::string_view(program).find('/') != std::string_view::npos;
    // The start reports the exec's own failure (E2BIG, EACCES, ENOEXEC, ...) as its result.
    error = has_path ? posix_spawn(&child, program, &actions, &attributes, argv.data(), environ)
                     : posix_spawnp(&child, program, &actions, &attributes, argv.data(), environ);
    if (error != 0) child = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

}  // namespace

qint64 ArgumentBytes(const QString& argument) { return argument.toLocal8Bit().size(); }

qint64 MaxArgumentBytes() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return 32 * static_cast<qint64>(page > 0 ? page : 4096) - 1;
}

qint64 ArgumentSpaceLimit() {
  rlimit stack{};
  qint64 limit = kArgumentSpaceCeiling;
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur / 4 < static_cast<rlim_t>(limit))
    limit = static_cast<qint64>(stack.rlim_cur / 4);
  return std::max(limit, kArgumentSpaceFloor);
}

qint64 ArgumentSpaceUsed(const QStringList& arguments) {
  constexpr qint64 pointer = sizeof(char*);
  // The path is taken once as the file to start and once as the first argument.
  qint64 used = arguments.isEmpty() ? 0 : ArgumentBytes(arguments.front()) + 1;
  for (const QString& argument : arguments) used += ArgumentBytes(argument) + 1 + pointer;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    used += static_cast<qint64>(std::strlen(*entry)) + 1 + pointer;
  return used;
}

bool FolderForbidsPrograms(const QString& folder) {
  struct statvfs file_system {};
  return ::statvfs(QFile::encodeName(folder).constData(), &file_system) == 0 &&
         (file_system.f_flag & ST_NOEXEC) != 0;
}

QString FromCodePage437(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text.append(value < 0x80 ? QChar(value) : QChar(kUpperHalf437[value - 0x80]));
  }
  return text;
}

QString CaptureCommandOutput(const QStringList& arguments, bool capture_output, bool capture_error, bool oem,
                             CommandStatus* status) {
  if (!capture_output && !capture_error) throw RunTimeError(5, "Invalid procedure call or argument");
  if (status != nullptr) *status = CommandStatus{};

  int ends[2];
  if (!MakePipe(ends)) return QString();
  int read_end = ends[0], write_end = ends[1];

  int start_error = 0;
  const pid_t child = Spawn(arguments, write_end, capture_output, capture_error, start_error);
  // The child holds its own copy of the write end; once it (and anything it passed the copy to)
  // has closed it, the pipe reports its end.
  CloseOnce(write_end);
  if (child < 0) {
    CloseOnce(read_end);
    if (status != nullptr) status->start_error = start_error;
    return QString::fromLatin1(kFailedToCreateProcess);
  }

  // Each chunk's n bytes are joined in order; the text is decoded once at the end, so that a
  // character whose bytes straddle two chunks stays whole.
  QByteArray output;
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = ::read(read_end, buffer, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, n);
  }
  CloseOnce(read_end);

  int wait_status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);
  if (status != nullptr) {
    status->started = true;
    if (waited == child && WIFEXITED(wait_status)) {
      status->exited = true;
      status->exit_code = WEXITSTATUS(wait_status);
    } else if (waited == child && WIFSIGNALED(wait_status)) {
      status->signal = WTERMSIG(wait_status);
    }
  }
  return oem ? FromCodePage437(output) : QString::fromLocal8Bit(output);
}

}  // namespace twigsnip
