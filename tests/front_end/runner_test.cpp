// Tests of the engine's extraction and of the command runner: temporary file names, the
// resource table, writing the engine to disk, and running a program through a pipe.
#include "front_end/cmd_output.h"
#include "front_end/mod_res_files.h"
#include "front_end/resources.h"
#include "tests/front_end/test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace twigsnip;
using namespace twigsnip::testing;

namespace {

// Builds a command that runs script through /bin/sh -c; the fixed "sh" fills $0, so the first of
// arguments becomes $1 inside the script.
QStringList Shell(const QString& script, const QStringList& arguments = {}) {
  return QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh")} + arguments;
}

// Uses lstat, so a link reports its own mode rather than its target's; a failed call gives 0xFFFF,
// which no mode masked to 07777 can equal, so any comparison with 0600 or 0700 then fails.
unsigned Permissions(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return 0xFFFF;
  return status.st_mode & 07777;
}

// Sets the mode with chmod after writing, so the file ends with exactly mode whatever the umask
// took away at creation; a failed QVERIFY here returns from this helper only, but the calling test
// is already marked failed.
void WriteFile(const QString& path, const QByteArray& bytes, unsigned mode) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

}  // namespace

// Qt Test calls each private slot as a test, feeds it the rows of its _data slot, and runs init
// before and cleanup after every row.
class RunnerTest : public QObject {
  Q_OBJECT

 private:
  // Snapshot of the open descriptors that init takes and cleanup compares against, so a descriptor
  // leaked by any row fails that row.
  QStringList descriptors_before_;

 private slots:
  // Every test must leave no descriptor open and no child, running or ended, behind it.
  void init() { descriptors_before_ = OpenDescriptors(); }
  void cleanup() {
    QCOMPARE(OpenDescriptors(), descriptors_before_);
    QVERIFY(HasNoChildren());
  }

  // Only the text before the first NUL is kept: a null string stays null, a leading NUL empties
  // the text, and 255 NULs give an empty string.
  void trimAtNul_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("no NUL") << QStringLiteral("C:\\temp\\") << QStringLiteral("C:\\temp\\");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("starts with NUL") << QStringLiteral("\0abc") << QString();
    // The explicit length of 6 keeps both embedded NULs; the result stops at the first one, so
    // "cd" and the second NUL are dropped.
    QTest::newRow("NUL inside") << QString::fromUtf16(u"ab\0cd\0", 6) << QStringLiteral("ab");
    QTest::newRow("buffer of NULs") << QString(255, QChar(u'\0')) << QString();
  }
  void trimAtNul() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimAtNul(text), trimmed);
  }

  // With an empty folder argument the name lands in the private folder, as the pattern shows:
  // prefix, one to four uppercase hex digits, ".tmp". Two calls with 0 must create two distinct
  // empty regular files, each with mode 0600.
  void tempFileIsNewEmptyAndOwnerOnly() {
    PrivateTempFolder folder;
    QString first, second;
    QVERIFY(MakeTempFileName(QString(), QStringLiteral("~rs"), 0, first));
    QVERIFY(MakeTempFileName(QString(), QStringLiteral("~rs"), 0, second));
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(folder.Path()) +
                                  QStringLiteral("/~rs[0-9A-F]{1,4}\\.tmp$"));
    QVERIFY2(name.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(name.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    for (const QString& path : {first, second}) {
      QCOMPARE(QFileInfo(path).size(), 0);
      QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
      QCOMPARE(Permissions(path), 0600u);
    }
  }

  // A umask of 0277 would strip the owner's write bit, yet the file must still be 0600. The umask
  // is restored before any QVERIFY, so a failure cannot leave the process with it. Of "abcdef"
  // only "abc" reaches the name.
  void tempFileIgnoresTheUmaskAndTakesThreePrefixCharacters() {
    PrivateTempFolder folder;
    const mode_t saved = ::umask(0277);
    QString path;
    const bool made = MakeTempFileName(folder.Path(), QStringLiteral("abcdef"), 0, path);
    ::umask(saved);
    QVERIFY(made);
    QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("abc")) &&
                 !QFileInfo(path).fileName().startsWith(QStringLiteral("abcd")),
             qPrintable(path));
    QCOMPARE(Permissions(path), 0600u);
  }

  // Both rows must fall back to /tmp: one with TMPDIR removed, one with it set to an empty value.
  void tempFolderIsTmpWhenTmpdirIsUnsetOrEmpty_data() {
    QTest::addColumn<bool>("unset");
    QTest::newRow("unset") << true;
    QTest::newRow("empty") << false;
  }
  void tempFolderIsTmpWhenTmpdirIsUnsetOrEmpty() {
    QFETCH(bool, unset);
    PrivateTempFolder restores_tmpdir;
    if (unset)
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", "");
    QString path;
    // The file is removed before the check, because QVERIFY2 returns on failure and would
    // otherwise leave it in /tmp.
    QVERIFY(MakeTempFileName(QString(), QStringLiteral("~rs"), 0, path));
    const bool in_tmp = path.startsWith(QStringLiteral("/tmp/~rs"));
    QFile::remove(path);
    QVERIFY2(in_tmp, qPrintable(path));
  }

  // A name that is taken, by a file or by a link, is never reused, written or followed.
  void takenNamesAreNeverReusedOrFollowed() {
    // A nonzero unique value is written into the name as hex and not retried: 0x1A gives
    // "~rs1A.tmp", here a dangling link to outside, and 0x2B gives "~rs2B.tmp", here an existing
    // file.
    PrivateTempFolder folder;
    const QString outside = folder.Path() + QStringLiteral("/outside");
    QVERIFY(QFile::link(outside, folder.Path() + QStringLiteral("/~rs1A.tmp")));
    WriteFile(folder.Path() + QStringLiteral("/~rs2B.tmp"), "kept", 0644);

    QString path = QStringLiteral("untouched");
    // A failure clears path rather than leaving its old text, and the link target must still not
    // exist afterwards, so the link was not followed.
    QVERIFY(!MakeTempFileName(QString(), QStringLiteral("~rs"), 0x1A, path));
    QCOMPARE(path, QString());
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(!MakeTempFileName(QString(), QStringLiteral("~rs"), 0x2B, path));
    QCOMPARE(FileBytes(folder.Path() + QStringLiteral("/~rs2B.tmp")), QByteArray("kept"));
    // 0x3C names a free slot, so the call succeeds with exactly "~rs3C.tmp".
    QVERIFY(MakeTempFileName(QString(), QStringLiteral("~rs"), 0x3C, path));
    QCOMPARE(path, folder.Path() + QStringLiteral("/~rs3C.tmp"));
  }

  void noTempFileInAMissingFolder() {
    PrivateTempFolder folder;
    // TMPDIR names a folder that does not exist; the call must fail, empty path, and create
    // nothing, not even the missing folder.
    qputenv("TMPDIR", QFile::encodeName(folder.Path() + QStringLiteral("/missing")));
    QString path = QStringLiteral("untouched");
    QVERIFY(!MakeTempFileName(QString(), QStringLiteral("~rs"), 0, path));
    QCOMPARE(path, QString());
    QVERIFY(folder.Entries().isEmpty());
  }

  void engineResourceIsFoundWhateverTheCaseOfItsType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("found");
    // The type is matched ignoring case, but only in full: "Customs" and an empty type miss, as
    // does id 102.
    QTest::newRow("Custom") << QStringLiteral("Custom") << 101 << true;
    QTest::newRow("CUSTOM") << QStringLiteral("CUSTOM") << 101 << true;
    QTest::newRow("cUsToM") << QStringLiteral("cUsToM") << 101 << true;
    QTest::newRow("other id") << QStringLiteral("Custom") << 102 << false;
    QTest::newRow("other type") << QStringLiteral("Customs") << 101 << false;
    QTest::newRow("empty type") << QString() << 101 << false;
  }
  void engineResourceIsFoundWhateverTheCaseOfItsType() {
    QFETCH(QString, type);
    QFETCH(int, id);
    QFETCH(bool, found);
    const std::optional<QByteArray> bytes = LoadResData(id, type);
    QCOMPARE(bytes.has_value(), found);
    // The stored resource is the engine's file followed by three zero bytes.
    if (found) QCOMPARE(*bytes, FileBytes(QStringLiteral(HEARTWOOD_EXECUTABLE)) + QByteArray(3, '\0'));
  }

  // The engine written from the resource is the engine's file and three zero bytes, and runs.
  void savedEngineIsTheEngineAndRuns() {
    PrivateTempFolder folder;
    QString path;
    QVERIFY(MakeTempFileName(QString(), QStringLiteral("~rs"), 0, path));
    QCOMPARE(SaveResourceToFile(101, QStringLiteral("Custom"), path), 0);
    const QByteArray engine = FileBytes(QStringLiteral(HEARTWOOD_EXECUTABLE));
    // Guards against an empty or missing engine file, which would make the byte comparison below
    // pass vacuously.
    QVERIFY(engine.size() > 1000);
    QCOMPARE(FileBytes(path), engine + QByteArray(3, '\0'));
    // The temporary file starts at 0600; after the save it must be 0700, executable by its owner.
    QCOMPARE(Permissions(path), 0700u);
    CommandStatus status;
    // Worked case: D's length is 1 plus its two enclosing branches of 1 each, so keeping A and D
    // gives (A:1,D:3). Only standard output is captured, and the line ends in "\r\n".
    const QString output = CaptureCommandOutput(
        {path, QStringLiteral("(A:1,(B:2,(C:1,D:1):1):1);"), QStringLiteral("(A,D)"), QStringLiteral("2"), QStringLiteral("0")},
        true, false, false, &status);
    QCOMPARE(output, QStringLiteral("(A:1,D:3);\r\n"));
    QVERIFY(status.Succeeded());
  }

  void saveFailures_data() {
    // A link and a folder give the same number; a missing resource and a missing folder each give
    // their own.
    QTest::addColumn<QString>("target");  // "link", "folder", "missing folder" or "no resource"
    QTest::addColumn<int>("number");
    QTest::newRow("no such resource") << QStringLiteral("no resource") << 326;
    QTest::newRow("in a missing folder") << QStringLiteral("missing folder") << 76;
    QTest::newRow("a link") << QStringLiteral("link") << 75;
    QTest::newRow("a folder") << QStringLiteral("folder") << 75;
  }
  void saveFailures() {
    QFETCH(QString, target);
    QFETCH(int, number);
    PrivateTempFolder folder;
    QString path = folder.Path() + QStringLiteral("/engine.tmp");
    QString type = QStringLiteral("Custom");
    const QString outside = folder.Path() + QStringLiteral("/outside");
    if (target == QLatin1String("no resource")) type = QStringLiteral("NoSuchType");
    if (target == QLatin1String("missing folder")) path = folder.Path() + QStringLiteral("/missing/engine.tmp");
    // The link points at a path that does not exist, so the check below shows the save did not
    // write through it.
    if (target == QLatin1String("link")) QVERIFY(QFile::link(outside, path));
    if (target == QLatin1String("folder")) QVERIFY(QDir().mkdir(path));
    QCOMPARE(SaveResourceToFile(101, type, path), number);
    QVERIFY(!QFileInfo::exists(outside));
  }

  // The resource table is shared by every test, so this test puts the engine back under 101 at the
  // end for the tests that load or save it.
  void addedAndRemovedResources() {
    const QByteArray engine = *LoadResData(101, QStringLiteral("CUSTOM"));
    // Added under "custom", the entry replaces the one that "CUSTOM" finds, because lookup ignores
    // case.
    AddResource(QStringLiteral("custom"), 101, "replacement");
    QCOMPARE(*LoadResData(101, QStringLiteral("CUSTOM")), QByteArray("replacement"));
    QVERIFY(RemoveResource(QStringLiteral("Custom"), 101));
    QVERIFY(!LoadResData(101, QStringLiteral("Custom")).has_value());
    // A second removal of the same entry must report false.
    QVERIFY(!RemoveResource(QStringLiteral("Custom"), 101));
    AddResource(QStringLiteral("CUSTOM"), 101, engine);
    QCOMPARE(LoadResData(101, QStringLiteral("Custom"))->size(), engine.size());
  }

  // Output of many 1024-byte reads, with a short last one, is joined in order without loss.
  void longOutputIsJoinedInOrder_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("one chunk and a bit") << 100;
    QTest::newRow("beyond the pipe's buffer") << 12000;
  }
  void longOutputIsJoinedInOrder() {
    QFETCH(int, lines);
    QString expected;
    for (int i = 0; i < lines; ++i) expected += QStringLiteral("line %1 of the output\n").arg(i);
    // Ensures at least one full 1024-byte read and a short last one: 100 lines make 10·21 + 90·22
    // = 2190 characters, which is 2·1024 + 142.
    QVERIFY(expected.size() > 1024 && expected.size() % 1024 != 0);
    CommandStatus status;
    // At 12000 lines the child fills the pipe and blocks until the parent reads, so the capture
    // must read while the child still runs.
    const QString output = CaptureCommandOutput(
        Shell(QStringLiteral("i=0; while [ $i -lt $1 ]; do echo \"line $i of the output\"; i=$((i+1)); done"),
              {QString::number(lines)}),
        true, false, false, &status);
    QCOMPARE(output.size(), expected.size());
    QCOMPARE(output, expected);
    QVERIFY(status.Succeeded());
  }

  // A character whose bytes fall into two reads stays whole.
  void characterAcrossTwoChunksStaysWhole() {
    // The 1023 'a' bytes plus \303 fill exactly 1024 bytes, and the pause sends \251 in a later
    // read; both bytes must decode together as é.
    const QString output = CaptureCommandOutput(
        Shell(QStringLiteral("printf '%s' \"$1\"; printf '\\303'; sleep 0.2; printf '\\251\\n'"),
              {QString(1023, QChar(u'a'))}),
        true, false, false);
    QCOMPARE(output, QString(1023, QChar(u'a')) + QStringLiteral("\u00e9\n"));
  }

  void childThatWritesNothing() {
    CommandStatus status;
    // Both streams are captured, yet nothing is written, so the text must be empty while the
    // status still records a start and an exit code of 0.
    QCOMPARE(CaptureCommandOutput({QStringLiteral("/bin/true")}, true, true, false, &status), QString());
    QVERIFY(status.started && status.exited && status.exit_code == 0);
  }

  // A program that cannot start gives the text, and the start's errno tells why.
  void commandsThatCannotStart_data() {
    QTest::addColumn<QString>("program");  // "garbage" and "not executable" are made in the test
    QTest::addColumn<qint64>("argument_bytes");
    QTest::addColumn<int>("error");
    // One byte more than a single argument may hold, so the start fails with E2BIG even for
    // /bin/true.
    const qint64 one_byte_over = MaxArgumentBytes() + 1;
    QTest::newRow("no such file") << QStringLiteral("/nonexistent/heartwood") << qint64(1) << ENOENT;
    QTest::newRow("no such name on PATH") << QStringLiteral("no-such-twigsnip-program") << qint64(1) << ENOENT;
    QTest::newRow("a folder") << QStringLiteral("/tmp") << qint64(1) << EACCES;
    QTest::newRow("not a program") << QStringLiteral("garbage") << qint64(1) << ENOEXEC;
    QTest::newRow("not executable") << QStringLiteral("not executable") << qint64(1) << EACCES;
    QTest::newRow("empty command") << QString() << qint64(1) << ENOENT;
    QTest::newRow("an argument one byte too large") << QStringLiteral("/bin/true") << one_byte_over << E2BIG;
  }
  void commandsThatCannotStart() {
    QFETCH(QString, program);
    QFETCH(qint64, argument_bytes);
    QFETCH(int, error);
    PrivateTempFolder folder;
    if (program == QLatin1String("garbage")) {
      program = folder.Path() + QStringLiteral("/garbage");
      // The 24-byte text plus three zero bytes, made executable, must fail with ENOEXEC rather
      // than be handed to a shell.
      WriteFile(program, QByteArray("\x01\x02 this is not a program", 24) + QByteArray(3, '\0'), 0700);
    } else if (program == QLatin1String("not executable")) {
      program = folder.Path() + QStringLiteral("/plain");
      WriteFile(program, "#!/bin/sh\necho started\n", 0600);
    }
    CommandStatus status;
    QStringList command;
    // The empty row leaves the command list empty; every other row passes one argument of
    // argument_bytes 'x' characters.
    if (!program.isEmpty()) command << program << QString(argument_bytes, QChar(u'x'));
    // A start failure returns this fixed text rather than an empty string, and only the status
    // tells the cause.
    QCOMPARE(CaptureCommandOutput(command, true, true, false, &status),
             QStringLiteral("Failed to create process, check the path of the command line."));
    QVERIFY(!status.started);
    QCOMPARE(status.start_error, error);
  }

  // One argument holds up to 32 pages less its closing NUL, counted in bytes as passed (a
  // character of two bytes in UTF-8 counts twice).
  void oneArgumentLimit_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("starts");
    const qint64 most = MaxArgumentBytes();
    QTest::newRow("at the limit") << QString(most, QChar(u'a')) << true;
    QTest::newRow("one byte over") << QString(most + 1, QChar(u'a')) << false;
    // Worked case with 4096-byte pages: the limit is 131071, so 65537 copies of é are fewer
    // characters than the limit but 131074 bytes, over it.
    QTest::newRow("fewer characters than the limit, more bytes")
        << QString((most + 1) / 2 + 1, QChar(u'\u00e9')) << false;
  }
  void oneArgumentLimit() {
    QFETCH(QString, argument);
    QFETCH(bool, starts);
    // With 4096-byte pages this is 32·4096 − 1 = 131071.
    QCOMPARE(MaxArgumentBytes(), 32 * ::sysconf(_SC_PAGESIZE) - 1);
    QCOMPARE(ArgumentBytes(argument) <= MaxArgumentBytes(), starts);
    CommandStatus status;
    CaptureCommandOutput({QStringLiteral("/bin/true"), argument}, true, false, false, &status);
    QCOMPARE(status.started, starts);
    QCOMPARE(status.start_error, starts ? 0 : E2BIG);
  }

  // The room that the arguments and the environment share follows the stack size limit: a
  // quarter of it, at least 128 KiB and at most 6 MiB. Two arguments that each fit do not fit
  // together in 128 KiB.
  void argumentsTooLargeTogether_data() {
    QTest::addColumn<qint64>("stack");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("starts");
    // A quarter of 256 KiB is 64 KiB and a quarter of 512 KiB is 128 KiB, both held at the floor;
    // 2 MiB gives 512 KiB; a quarter of 64 MiB is 16 MiB, cut to the ceiling.
    QTest::newRow("256 KiB stack") << qint64(256 * 1024) << kArgumentSpaceFloor << false;
    QTest::newRow("512 KiB stack") << qint64(512 * 1024) << kArgumentSpaceFloor << false;
    QTest::newRow("2 MiB stack") << qint64(2 * 1024 * 1024) << qint64(512 * 1024) << true;
    QTest::newRow("64 MiB stack") << qint64(64 * 1024 * 1024) << kArgumentSpaceCeiling << true;
  }
  void argumentsTooLargeTogether() {
    QFETCH(qint64, stack);
    QFETCH(qint64, limit);
    QFETCH(bool, starts);
    rlimit current{};
    QVERIFY(::getrlimit(RLIMIT_STACK, &current) == 0);
    // The soft limit cannot be raised above the hard one, so a row needing more is skipped rather
    // than failed.
    if (current.rlim_max != RLIM_INFINITY && static_cast<qint64>(current.rlim_max) < stack)
      QSKIP("the hard stack size limit is below this row's stack");
    // Each 70000-byte argument is under the single-argument limit, but together they pass 128 KiB
    // and fit in 512 KiB.
    const QStringList command{QStringLiteral("/bin/true"), QString(70000, QChar(u'a')), QString(70000, QChar(u'b'))};
    CommandStatus status;
    {
      StackLimit stack_limit(static_cast<rlim_t>(stack));
      QVERIFY(stack_limit.Ready());
      QCOMPARE(ArgumentSpaceLimit(), limit);
      QCOMPARE(ArgumentSpaceUsed(command) <= ArgumentSpaceLimit(), starts);
      CaptureCommandOutput(command, true, false, false, &status);
    }
    // These checks run after the block has ended and stack_limit has been destroyed.
    QCOMPARE(status.started, starts);
    QCOMPARE(status.start_error, starts ? 0 : E2BIG);
  }

  // A program in a folder mounted noexec cannot start (EACCES), and the folder is known as one.
  void programInANoexecFolder() {
    PrivateTempFolder ordinary;
    // The ordinary folder must not be reported as forbidding programs, or the noexec check below
    // would prove nothing.
    QVERIFY(!FolderForbidsPrograms(ordinary.Path()));
    NoexecFolder noexec;
    if (!noexec.Ready()) QSKIP(qPrintable(noexec.SkipReason()));
    QVERIFY(FolderForbidsPrograms(noexec.Path()));
    const QStringList folders{ordinary.Path(), noexec.Path()};
    for (const QString& folder : folders)
      WriteFile(folder + QStringLiteral("/program"), "#!/bin/sh\necho started\n", 0700);
    CommandStatus status;
    QCOMPARE(CaptureCommandOutput({ordinary.Path() + QStringLiteral("/program")}, true, false, false, &status),
             QStringLiteral("started\n"));
    // The same status is reused; after this call it must show no start, so each call rewrites it.
    QCOMPARE(CaptureCommandOutput({noexec.Path() + QStringLiteral("/program")}, true, false, false, &status),
             QStringLiteral("Failed to create process, check the path of the command line."));
    QVERIFY(!status.started);
    QCOMPARE(status.start_error, EACCES);
  }

  // No pipe can be made: an empty text, nothing started, no descriptor left open.
  void noPipeGivesAnEmptyText_data() {
    QTest::addColumn<int>("spare");
    // A pipe needs two descriptors, so with one free the pipe still cannot be made.
    QTest::newRow("no descriptor free") << 0;
    QTest::newRow("one descriptor free") << 1;
  }
  void noPipeGivesAnEmptyText() {
    QFETCH(int, spare);
    CommandStatus status;
    QString output = QStringLiteral("untouched");
    {
      DescriptorsExhausted exhausted(spare);
      QVERIFY(exhausted.Ready());
      output = CaptureCommandOutput({QStringLiteral("/bin/echo"), QStringLiteral("started")}, true, true, false, &status);
    }
    // The text is empty rather than the start-failure text, telling a pipe failure apart from a
    // program that could not start.
    QCOMPARE(output, QString());
    QVERIFY(!status.started);
  }

  void streams_data() {
    QTest::addColumn<bool>("output");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("expected");
    // The first two booleans choose standard output and standard error; with both, lines arrive in
    // the order written.
    QTest::newRow("standard output") << true << false << QStringLiteral("out 1\nout 2\n");
    QTest::newRow("standard error") << false << true << QStringLiteral("err 1\n");
    QTest::newRow("both, in the order written") << true << true << QStringLiteral("out 1\nerr 1\nout 2\n");
  }
  void streams() {
    QFETCH(bool, output);
    QFETCH(bool, error);
    QFETCH(QString, expected);
    QCOMPARE(CaptureCommandOutput(Shell(QStringLiteral("echo 'out 1'; echo 'err 1' >&2; echo 'out 2'")), output, error, false),
             expected);
  }

  // Asking for neither stream throws RunTimeError numbered 5 instead of running anything; QFAIL is
  // reached only if nothing was thrown.
  void neitherStreamIsAnInvalidCall() {
    try {
      CaptureCommandOutput({QStringLiteral("/bin/true")}, false, false, false);
      QFAIL("no run-time error");
    } catch (const RunTimeError& error) {
      QCOMPARE(error.number(), 5);
    }
  }

  void exitStatusIsRead_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("exited");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("signal");
    QTest::newRow("success") << QStringLiteral("echo done") << true << 0 << 0;
    QTest::newRow("exit status 3") << QStringLiteral("echo partial; exit 3") << true << 3 << 0;
    // The shell kills itself with SIGKILL after writing, so it never exits: exited is false, the
    // code stays 0, and signal is 9.
    QTest::newRow("killed") << QStringLiteral("echo partial; kill -KILL $$") << false << 0 << 9;
  }
  void exitStatusIsRead() {
    QFETCH(QString, script);
    QFETCH(bool, exited);
    QFETCH(int, code);
    QFETCH(int, signal);
    CommandStatus status;
    CaptureCommandOutput(Shell(script), true, true, false, &status);
    QVERIFY(status.started);
    QCOMPARE(status.exited, exited);
    QCOMPARE(status.exit_code, code);
    QCOMPARE(status.signal, signal);
  }

  // Every argument reaches the program exactly as it stands: no shell, no splitting.
  void argumentsPassExactly() {
    const QStringList arguments{QStringLiteral("a b"), QString(), QStringLiteral("*"), QStringLiteral("$HOME"),
                                QStringLiteral("x;y|z"), QStringLiteral("'q' \"r\""), QStringLiteral("line\r\nbreak"),
                                QStringLiteral("\u00e9")};
    QString expected;
    for (const QString& argument : arguments) expected += QLatin1Char('<') + argument + QLatin1Char('>');
    // "for a do" loops over the positional arguments; the angle brackets make an empty argument
    // show as "<>" and keep spaces, "*" and "$HOME" literal.
    QCOMPARE(CaptureCommandOutput(Shell(QStringLiteral("for a do printf '<%s>' \"$a\"; done"), arguments), true, false, false),
             expected);
  }

  // The child reads /dev/null, has no terminal, leads its own session and inherits no other
  // descriptor of this process.
  void childIsDetached() {
    // Its number goes to the child as $1, which checks whether that descriptor is open in itself.
    const int stray = ::open("/dev/null", O_RDONLY);  // deliberately not closed on exec
    QVERIFY(stray >= 0);
    // cat prints nothing because standard input is /dev/null; opening /dev/tty fails without a
    // terminal; the sixth field of /proc/$$/stat is the session, equal to $$ only for a leader.
    const QString output = CaptureCommandOutput(
        Shell(QStringLiteral("cat; if (exec </dev/tty) 2>/dev/null; then echo terminal; else echo 'no terminal'; fi; "
                             "read pid comm state ppid pgrp session rest < /proc/$$/stat; "
                             "[ \"$session\" = \"$$\" ] && echo 'session leader'; "
                             "[ -e /proc/$$/fd/$1 ] && echo \"descriptor $1 inherited\""),
              {QString::number(stray)}),
        true, false, false);
    ::close(stray);
    // The stray descriptor is closed before this comparison, so a failure still leaves cleanup's
    // descriptor check intact.
    QCOMPARE(output, QStringLiteral("no terminal\nsession leader\n"));
  }

  void oemOutputIsCodePage437() {
    // The last argument selects OEM decoding: the ASCII 'a' passes through unchanged and each high
    // byte must come back as the character at its place in the expected text.
    QCOMPARE(CaptureCommandOutput(Shell(QStringLiteral("printf 'a\\263\\304\\332\\375\\340\\345\\346\\200\\377'")), true,
                                  false, true),
             QStringLiteral("a\u2502\u2500\u250c\u00b2\u03b1\u03c3\u00b5\u00c7\u00a0"));
  }
};

// Supplies main with a QCoreApplication and no GUI; the moc include that follows is needed because
// RunnerTest, with Q_OBJECT, is declared in this source file.
QTEST_GUILESS_MAIN(RunnerTest)
#include "runner_test.moc"
