// Running a program hidden and collecting what it writes on its standard output and/or
// standard error through a pipe.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <stdexcept>

namespace twigsnip {

// A run-time error raised to the caller, with its number (5: invalid procedure call or argument).
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, const char* description) : std::runtime_error(description), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

// How the child ended.
struct CommandStatus {
  bool started = false;   // the program could be started
  bool exited = false;    // it ended by returning or calling exit; exit_code holds its status
  int exit_code = 0;
  int signal = 0;         // the signal that ended it, when it did not exit
  int start_error = 0;    // when a start was tried and failed, its errno (E2BIG: arguments too
                          // large, EACCES: not allowed to run, ENOENT: no such file, ...)
  bool Succeeded() const { return started && exited && exit_code == 0; }
};

// The text returned when the program cannot be started.
inline constexpr const char* kFailedToCreateProcess =
    "Failed to create process, check the path of the command line.";

// Starts arguments[0] (a path, or a name looked up on PATH) with arguments[1...] as its
// arguments, each passed exactly as it stands (no shell, no splitting), in its own session
// with no terminal, standard input from /dev/null, and the selected stream(s) on one pipe
// (an unselected stream goes to /dev/null). Reads the pipe in chunks of 1024 bytes until every
// writer has closed it, then waits for the child to end and, when `status` is given, tells how
// it ended. Returns everything read, in the order written, decoded from the system's encoding
// (UTF-8) or, with `oem`, from code page 437. Returns kFailedToCreateProcess when the program
// cannot be started (status->start_error then tells why) and "" when the pipe cannot be made.
// No descriptor and no child remains when it returns. Throws RunTimeError 5 when neither stream
// is selected.
QString CaptureCommandOutput(const QStringList& arguments, bool capture_output, bool capture_error, bool oem,
                             CommandStatus* status = nullptr);

// The bytes an argument takes as it is passed to a program (its text in the system's encoding),
// without the NUL that closes it.
qint64 ArgumentBytes(const QString& argument);

// The most bytes one argument (or environment string) may hold on this system: on Linux, 32
// pages less the closing NUL (131,071 bytes with 4 KiB pages).
qint64 MaxArgumentBytes();

// The room that a program's path, arguments and environment share when it starts, and the
// room that `arguments` (path first) and this process's environment take, each string with its
// closing NUL and one pointer. On Linux the room is a quarter of the stack size limit, but at
// least 128 KiB and at most 6 MiB.
qint64 ArgumentSpaceLimit();
qint64 ArgumentSpaceUsed(const QStringList& arguments);
inline constexpr qint64 kArgumentSpaceFloor = 128 * 1024;
inline constexpr qint64 kArgumentSpaceCeiling = 6 * 1024 * 1024;

// True when programs may not be started from files in `folder`: it lies on a file system
// mounted noexec.
bool FolderForbidsPrograms(const QString& folder);

// The text of bytes in code page 437, the console's code page of the engine's texts.
QString FromCodePage437(const QByteArray& bytes);

}  // namespace twigsnip
