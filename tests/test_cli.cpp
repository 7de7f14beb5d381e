// keyhaven-cli, run as a user runs it, on small data files; its import is tested in test_import.
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultLock.h"
#include "support/CliRun.h"
#include "support/VaultBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <unistd.h>

// Registers std::vector<Entry> with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before they can carry the expected entries as a data column.
Q_DECLARE_METATYPE(std::vector<Entry>)

namespace {

// Fields are username, password and location, in the order the show command prints them as
// Username, Password and Used At.
const Entry kAnn{QStringLiteral("ann"), QStringLiteral("pw1"), QStringLiteral("mail.example.com")};
// Has an empty location, so list prints bob's row with an empty last column: "2\tbob\t\n".
const Entry kBob{QStringLiteral("bob"), QStringLiteral("pw2"), QString()};

// Runs keyhaven-cli on a pseudo-terminal, as its controlling terminal. At the master password
// prompt, once echo is off, types "master" or, interrupting, Ctrl-C. out: what the terminal
// showed; err: how the program ended and whether the terminal echoes after it ("exit=0 echo=1").
const char* const kOnATerminal = R"py(
import fcntl, os, select, sys, termios
cli, interrupt, args = sys.argv[1], sys.argv[2] == "interrupt", sys.argv[3:]
master, slave = os.openpty()
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.execv(cli, [cli] + args)
echoes = lambda: bool(termios.tcgetattr(slave)[3] & termios.ECHO)
shown, ended = b"", None
def take():
    global shown
    while select.select([master], [], [], 0.05)[0]:
        shown += os.read(master, 65536)
while b"Master password: " not in shown or echoes():
    take()
os.write(master, b"\x03" if interrupt else b"master\n")
while ended is None:
    take()
    done, status = os.waitpid(pid, os.WNOHANG)
    ended = status if done else None
take()
sys.stdout.buffer.write(shown)
how = "signal=%d" % os.WTERMSIG(ended) if os.WIFSIGNALED(ended) else "exit=%d" % os.WEXITSTATUS(ended)
sys.stderr.write("%s echo=%d\n" % (how, echoes()))
)py";

// Hands the embedded Python script to python3 through -c, so inside the script argv[1] is the CLI
// path, argv[2] picks "interrupt" or "type", and the rest is "--file", the vault path and the
// command's own arguments.
Ran runOnATerminal(const QString& file, const QStringList& args, bool interrupt)
{
    QProcess python;
    // The script waits until the prompt has appeared and echo is off before typing, so the typed
    // password can never be echoed back into out.
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral("-c"), QString::fromUtf8(kOnATerminal), QStringLiteral(KEYHAVEN_CLI),
                             interrupt ? QStringLiteral("interrupt") : QStringLiteral("type"), QStringLiteral("--file"),
                             file} +
                     args);
    Ran ran;
    // Gives up after 20 seconds and returns the Ran as it was default-built, so the caller's
    // comparisons fail rather than hang.
    if (!python.waitForFinished(20000))
        return ran;
    // A Python process that crashes reports -1, which no exit code the CLI uses can match.
    ran.status = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
    ran.out = python.readAllStandardOutput();
    ran.err = python.readAllStandardError();
    return ran;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills rows for the slot of the
// same name, which runs once per row and reads that row with QFETCH.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void exportShowsPicturesOnATerminal();
    void ctrlCAtThePasswordGivesTheEchoBack();
    void aRunningProgramHoldsTheFile_data();
    void aRunningProgramHoldsTheFile();
    void readingWhereNothingCanBeWritten_data();
    void readingWhereNothingCanBeWritten();
    void sealAndUnseal();
    void conflictCopiesAreMergedAndGoWithAChange();
    void aCopyCutShortIsKeptAndSaid();
    void aCopyTakingMostAwayNeedsAcceptDeletions();
    void namesFromElsewhereNeverSteerTheTerminal();
    void aCraftedFileIsReadWithinItsSize();
    void aCopyUnderAnEarlierPassword_data();
    void aCopyUnderAnEarlierPassword();
};

// Each row gives the command-line arguments, what standard input holds (the master password line,
// then any password the command reads), the expected exit status and standard output, and the
// entries the file must hold afterwards. Across these rows, 0 is success, 2 a wrong master
// password and 1 every refused use.
void TestCli::commands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<std::vector<Entry>>("after");
    const std::vector<Entry> start{kAnn, kBob};
    const QByteArray master = "master\n";
    // List numbers the entries from 1 and prints the number, username and location, separated by
    // tabs. Passwords are left out.
    QTest::newRow("list") << QStringList{"list"} << master << 0 << QByteArray("1\tann\tmail.example.com\n2\tbob\t\n")
                          << start;
    QTest::newRow("show") << QStringList{"show", "1"} << master << 0
                          << QByteArray("Username: ann\nPassword: pw1\nUsed At: mail.example.com\n") << start;
    QTest::newRow("show a row that is not there") << QStringList{"show", "3"} << master << 1 << QByteArray() << start;
    // Differs from the real master only in the case of its first letter, and that is enough for
    // status 2.
    QTest::newRow("wrong password") << QStringList{"show", "1"} << QByteArray("Master\n") << 2 << QByteArray() << start;
    // Empty standard input gives no password line at all, which is status 1 rather than the
    // wrong-password status 2.
    QTest::newRow("no password at all") << QStringList{"list"} << QByteArray() << 1 << QByteArray() << start;
    // commands() checks only the end of info's output, because the output begins with a "File: "
    // line whose path changes with each temporary directory.
    QTest::newRow("info") << QStringList{"info"} << master << 0
                          << QByteArray("Format: classic\nEntries: 2\nConflict copies waiting: 0\n") << start;
    // The new entry's password comes from standard input after the master password, spaces
    // included, and the entry is appended as number 3.
    QTest::newRow("add") << QStringList{"add", "--username", "cid", "--location", "shop.example.com"}
                         << QByteArray("master\nsecret 3\n") << 0 << QByteArray()
                         << std::vector<Entry>{kAnn, kBob, {"cid", "secret 3", "shop.example.com"}};
    // An empty second line counts as no password, so nothing is added.
    QTest::newRow("add without a password")
        << QStringList{"add", "--username", "cid"} << QByteArray("master\n\n") << 1 << QByteArray() << start;
    QTest::newRow("add what the file cannot hold")
        << QStringList{"add", "--username", "a|||b"} << QByteArray("master\npw\n") << 1 << QByteArray() << start;
    QTest::newRow("add without a username") << QStringList{"add"} << master << 1 << QByteArray() << start;
    QTest::newRow("edit the location") << QStringList{"edit", "2", "--location", "bank.example.com"} << master << 0
                                       << QByteArray() << std::vector<Entry>{kAnn, {"bob", "pw2", "bank.example.com"}};
    // Here --password takes no value. It makes edit read a new password from standard input.
    QTest::newRow("edit the password") << QStringList{"edit", "1", "--password"} << QByteArray("master\nnew pw\n") << 0
                                       << QByteArray()
                                       << std::vector<Entry>{{"ann", "new pw", "mail.example.com"}, kBob};
    // After entry 1 is removed, bob is the only entry left.
    QTest::newRow("rm") << QStringList{"rm", "1"} << master << 0 << QByteArray() << std::vector<Entry>{kBob};
    // A file from elsewhere may hold control characters: the terminal is shown their pictures.
    const Entry steering{QStringLiteral("\x1b]0;owned\x07"
                                        "ann"),
                         QStringLiteral("p\x1b[2Jw"), QStringLiteral("a\tb\r")};
    // Each control character is replaced by its Unicode Control Pictures sign (ESC 0x1B becomes
    // U+241B, BEL U+2407, tab U+2409, CR U+240D). The tabs that separate columns stay real tabs,
    // so only the tabs inside a field become pictures.
    QTest::newRow("list control characters")
        << QStringList{"list"} << master << 0 << QStringLiteral("1\t\u241b]0;owned\u2407ann\ta\u2409b\u240d\n").toUtf8()
        << std::vector<Entry>{steering};
    // Show pictures the password too, since it prints that field as well.
    QTest::newRow("show control characters")
        << QStringList{"show", "1"} << master << 0
        << QStringLiteral("Username: \u241b]0;owned\u2407ann\nPassword: p\u241b[2Jw\nUsed At: a\u2409b\u240d\n")
               .toUtf8()
        << std::vector<Entry>{steering};
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << master << 1 << QByteArray() << start;
    // A password given as a command-line value is refused, even though the add is otherwise
    // complete.
    QTest::newRow("password on the command line")
        << QStringList{"add", "--username", "x", "--password", "pw"} << master << 1 << QByteArray() << start;
    // Only the options a command takes, each once.
    QTest::newRow("rm with a location") << QStringList{"rm", "1", "--location", "x"} << master << 1 << QByteArray()
                                        << start;
    QTest::newRow("list with a username")
        << QStringList{"list", "--username", "a"} << master << 1 << QByteArray() << start;
    QTest::newRow("show with --password")
        << QStringList{"show", "1", "--password"} << master << 1 << QByteArray() << start;
    QTest::newRow("an option twice") << QStringList{"edit", "1", "--location", "a", "--location", "b"} << master << 1
                                     << QByteArray() << start;
}

// Also checks that every failing row leaves the file byte for byte as it was and prints a reason
// on standard error.
void TestCli::commands()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(std::vector<Entry>, after);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    // The control-character rows store their own steering entry, because those commands must leave
    // exactly that entry in place. Every other row starts from ann and bob.
    const bool steering = QByteArray(QTest::currentDataTag()).endsWith("control characters");
    writeBytes(file, fullVault(QStringLiteral("master"), steering ? after : std::vector<Entry>{kAnn, kBob}));
    const QByteArray before = bytesOf(file);
    const Ran ran = runCli(file, args, input);
    // Shows the CLI's standard error as the failure message, so a wrong status explains itself.
    QVERIFY2(ran.status == status, ran.err.constData());
    if (args.first() == QLatin1String("info"))
        QVERIFY2(ran.out.endsWith(out) && ran.out.startsWith("File: "), ran.out.constData());
    else
        QCOMPARE(ran.out, out);
    // Entries are compared for every row, failures included, so a refused command is also proven
    // to have changed nothing.
    QCOMPARE(entriesIn(file), after);
    if (status != 0)
        QCOMPARE(bytesOf(file), before); // nothing written
    if (status != 0)
        QVERIFY(!ran.err.isEmpty());
}

// A terminal is shown the pictures of control characters, export included; a pipe gets the text.
void TestCli::exportShowsPicturesOnATerminal()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    // Each field is an escape sequence begun by ESC and, for two of them, ended by BEL. Export
    // must not pass any of them raw to a terminal.
    const Entry steering{QStringLiteral("\x1b]0;title\x07"), QStringLiteral("\x1b]52;c;aGk=\x07"),
                         QStringLiteral("\x1b[8m")};
    writeBytes(file, fullVault(QStringLiteral("master"), {steering}));
    const Ran shown = runOnATerminal(file, {QStringLiteral("export")}, false);
    // Export ended with status 0, and the terminal echoes again afterwards.
    QCOMPARE(shown.err, QByteArray("exit=0 echo=1\n"));
    QVERIFY2(!shown.out.contains('\x1b') && !shown.out.contains('\x07'), shown.out.constData());
    // The exported fields are comma-separated, with each ESC and BEL shown as its picture.
    QVERIFY2(shown.out.contains(QStringLiteral("\u241b]0;title\u2407,\u241b]52;c;aGk=\u2407,\u241b[8m").toUtf8()),
             shown.out.constData());
    // With standard input and output as pipes rather than a terminal, the same export must keep
    // the raw bytes.
    const Ran piped = runCli(file, {QStringLiteral("export")}, "master\n");
    QCOMPARE(piped.status, 0);
    // The exported line keeps ESC and BEL as they are and ends in CR LF.
    QVERIFY(piped.out.endsWith("\x1b]0;title\x07,\x1b]52;c;aGk=\x07,\x1b[8m\r\n"));
}

void TestCli::ctrlCAtThePasswordGivesTheEchoBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    // With interrupt set, the script types byte 0x03 at the prompt, which the terminal's line
    // discipline turns into SIGINT for the program.
    const Ran ran = runOnATerminal(file, {QStringLiteral("list")}, true);
    // Signal 2 is SIGINT. The program dies of it rather than exiting, yet echo=1 shows the
    // terminal was given its echo back.
    QCOMPARE(ran.err, QByteArray("signal=2 echo=1\n"));
    QVERIFY(!ran.out.contains("ann"));
}

void TestCli::aRunningProgramHoldsTheFile_data()
{
    QTest::addColumn<QString>("reachedBy");
    QTest::newRow("its own path") << "path";
    QTest::newRow("a symbolic link") << "symbolic link";
    QTest::newRow("a hard link") << "hard link";
}

// A VaultLock held in this process stands for a running Keyhaven. The CLI must refuse to write
// whether it reaches the vault by its own path, a symbolic link or a hard link placed in another
// folder.
void TestCli::aRunningProgramHoldsTheFile()
{
    QFETCH(QString, reachedBy);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    const QByteArray before = bytesOf(file);
    QString path = file;
    if (reachedBy != QLatin1String("path")) {
        path = elsewhere.filePath(QStringLiteral("other.enc"));
        // link and symlink share one signature (target, then new name) and return 0 on success, so
        // either can be called through the same expression.
        QVERIFY((reachedBy == QLatin1String("hard link") ? ::link : ::symlink)(
                    QFile::encodeName(file).constData(), QFile::encodeName(path).constData()) == 0);
    }
    VaultLock program;
    QVERIFY(program.tryAcquire(file));
    const QString csvFile = dir.filePath(QStringLiteral("in.csv"));
    writeBytes(csvFile, "username,password,location\nbob,pw2,\n");
    const Ran ran = runCli(path, {QStringLiteral("import"), csvFile}, "master\n");
    // Status 3 is the refusal. Nothing is printed on standard output, and the vault keeps its
    // bytes.
    QCOMPARE(ran.status, 3);
    QVERIFY(ran.out.isEmpty());
    QVERIFY2(ran.err.contains("a running Keyhaven holds"), ran.err.constData());
    QCOMPARE(bytesOf(file), before);
    // The link's folder must hold nothing but the link itself. That shows the CLI put no lock or
    // temporary file beside the link, and with a direct path that folder stays empty.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             reachedBy == QLatin1String("path") ? QStringList() : QStringList{QStringLiteral("other.enc")});
    program.release();
    // Once the lock is released, the same import through the same link succeeds, so the earlier
    // refusal came from the lock alone.
    QCOMPARE(runCli(path, {QStringLiteral("import"), csvFile}, "master\n").status, 0);
    QCOMPARE(entriesIn(path), (std::vector<Entry>{kAnn, {"bob", "pw2", ""}}));
}

void TestCli::readingWhereNothingCanBeWritten_data()
{
    QTest::addColumn<bool>("foreignLockFile"); // else: a folder that cannot be written
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("a folder that cannot be written") << false << QByteArray("cannot be written");
    QTest::newRow("another user's lock file") << true << QByteArray("its lock file belongs to another user");
}

// Reading needs no write access, so list works in a folder where nothing can be written. Add must
// stop with status 3 and give the row's reason.
void TestCli::readingWhereNothingCanBeWritten()
{
    QFETCH(bool, foreignLockFile);
    QFETCH(QByteArray, reason);
    const bool root = ::geteuid() == 0;
    // Giving a file to another user needs root, so without root this row is skipped.
    if (foreignLockFile && !root)
        QSKIP("only root can give a lock file to another user");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    const QByteArray before = bytesOf(file);
    // Readable by the one who runs it, the folder not writable by them.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QFile::setPermissions(dir.path(), root ? QFile::Permissions(0x7755) : QFile::Permissions(0x5500));
    // The lock file is created by this process. Under root it belongs to root, as the row expects.
    if (foreignLockFile)
        writeBytes(file + QStringLiteral(".lock"), QByteArray()); // root's, and only root's
    const Ran list = runCli(file, {QStringLiteral("list")}, "master\n", true);
    QVERIFY2(list.status == 0, list.err.constData());
    QCOMPARE(list.out, QByteArray("1\tann\tmail.example.com\n"));
    const Ran add = runCli(file, {QStringLiteral("add"), QStringLiteral("--username"), QStringLiteral("bob")},
                           "master\npw\n", true);
    // Add is refused with status 3, and its message gives the reason for this row.
    QCOMPARE(add.status, 3);
    QVERIFY2(add.err.contains(reason), add.err.constData());
    QCOMPARE(bytesOf(file), before);
    // Gives the owner write access to the folder again, so QTemporaryDir can delete it when the
    // test ends.
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7700));
}

// Seal converts a classic vault into the sealed format and unseal converts it back. Both need the
// right master password.
void TestCli::sealAndUnseal()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    const QByteArray classic = fullVault(QStringLiteral("master"), {kAnn, kBob});
    writeBytes(file, classic);
    QCOMPARE(runCli(file, {QStringLiteral("seal")}, "Master\n").status, 2); // a wrong password seals nothing
    QCOMPARE(bytesOf(file), classic);
    QCOMPARE(runCli(file, {QStringLiteral("seal")}, "master\n").status, 0);
    const QByteArray sealed = bytesOf(file);
    QVERIFY(sealedformat::isSealed(sealed));
    // None of the classic file's first six bytes, nor the plain location or password, may appear
    // anywhere in the sealed bytes.
    QVERIFY(!sealed.contains(classic.left(6)) && !sealed.contains("mail.example.com") && !sealed.contains("pw1"));
    const Ran info = runCli(file, {QStringLiteral("info")}, "master\n");
    QCOMPARE(info.status, 0);
    // Info reports the sealed format's key-derivation settings: Argon2id, 3 passes, 128 MiB.
    QVERIFY2(info.out.contains("Format: sealed (key derivation Argon2id, 3 passes, 128 MiB)"), info.out.constData());
    QCOMPARE(runCli(file, {QStringLiteral("list")}, "master\n").out,
             QByteArray("1\tann\tmail.example.com\n2\tbob\t\n"));
    QCOMPARE(runCli(file, {QStringLiteral("list")}, "wrong\n").status, 2);
    // One flipped bit: refused, nothing on standard output, the file as it was.
    for (const qsizetype at : {qsizetype(40), sealed.size() - 5}) {
        QByteArray damaged = sealed;
        damaged[at] = char(damaged[at] ^ 0x01);
        writeBytes(file, damaged);
        const Ran ran = runCli(file, {QStringLiteral("list")}, "master\n");
        QCOMPARE(ran.status, 3);
        QVERIFY(ran.out.isEmpty());
        QVERIFY(ran.err.contains("damaged"));
        QCOMPARE(bytesOf(file), damaged);
    }
    // Puts back the undamaged sealed bytes, so unseal starts from a good file.
    writeBytes(file, sealed);
    QCOMPARE(runCli(file, {QStringLiteral("unseal")}, "master\n").status, 0);
    // Unsealing must give the same bytes that fullVault produced for this password and these
    // entries at the start.
    QCOMPARE(bytesOf(file), classic); // exactly what a classic save writes
}

void TestCli::conflictCopiesAreMergedAndGoWithAChange()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    QCOMPARE(runCli(file, {QStringLiteral("list")}, "master\n").status, 0); // this machine knows the file
    const QByteArray before = bytesOf(file);
    // A conflict copy sits next to the vault, named with the vault's base name followed by
    // .sync-conflict-.
    const QString copy = dir.filePath(QStringLiteral("data.sync-conflict-20261211-101010-ABCDEF2.enc"));
    writeBytes(copy, fullVault(QStringLiteral("master"), {kAnn, kBob}));
    const Ran info = runCli(file, {QStringLiteral("info")}, "master\n");
    // Info gives the number of conflict copies waiting, then each copy's path on its own line,
    // indented by two spaces.
    QVERIFY2(info.out.endsWith(("Conflict copies waiting: 1\n  " + copy + "\n").toUtf8()), info.out.constData());
    // Reading shows the merge, and writes nothing.
    const Ran list = runCli(file, {QStringLiteral("list")}, "master\n");
    // The listing is the union of the vault and its copy, though the vault alone holds only ann.
    QCOMPARE(list.out, QByteArray("1\tann\tmail.example.com\n2\tbob\t\n"));
    QVERIFY2(list.err.contains("changes from another machine were merged"), list.err.constData());
    QCOMPARE(bytesOf(file), before);
    QVERIFY(QFile::exists(copy));
    // A change writes it with the merge, and the copy goes.
    QCOMPARE(runCli(file, {QStringLiteral("rm"), QStringLiteral("1")}, "master\n").status, 0);
    QCOMPARE(entriesIn(file), std::vector<Entry>{kBob});
    QVERIFY(!QFile::exists(copy));
}

void TestCli::aCopyCutShortIsKeptAndSaid()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn, kBob}));
    QCOMPARE(runCli(file, {QStringLiteral("list")}, "master\n").status, 0); // this machine knows both
    const QString copy = dir.filePath(QStringLiteral("data.sync-conflict-20261211-101010-ABCDEF2.enc"));
    const QByteArray whole = fullVault(QStringLiteral("master"), {kAnn, kBob});
    // The copy keeps only the vault's bytes up to and including the first newline.
    writeBytes(copy, whole.left(whole.indexOf('\n') + 1)); // cut after its first line
    const Ran list = runCli(file, {QStringLiteral("list")}, "master\n");
    // Status 4 flags the short copy, yet the listing of the vault itself is still printed in full.
    QCOMPARE(list.status, 4);
    QCOMPARE(list.out, QByteArray("1\tann\tmail.example.com\n2\tbob\t\n"));
    QVERIFY2(list.err.contains(("the conflict copy " + copy + " looks cut short").toUtf8()), list.err.constData());
    // A change keeps every entry, and the copy stays.
    QCOMPARE(runCli(file, {QStringLiteral("rm"), QStringLiteral("1")}, "master\n").status, 4);
    QCOMPARE(entriesIn(file), std::vector<Entry>{kBob});
    QVERIFY(QFile::exists(copy));
}

void TestCli::aCopyTakingMostAwayNeedsAcceptDeletions()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    const Entry kCid{QStringLiteral("cid"), QStringLiteral("pw3"), QString()};
    // The vault holds three entries and the copy only ann, so merging the copy would delete two of
    // the three.
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn, kBob, kCid}));
    QCOMPARE(runCli(file, {QStringLiteral("list")}, "master\n").status, 0);
    const QByteArray before = bytesOf(file);
    // The other machine deleted two of the three.
    const QString copy = dir.filePath(QStringLiteral("data.sync-conflict-20261211-101010-ABCDEF2.enc"));
    writeBytes(copy, fullVault(QStringLiteral("master"), {kAnn}));
    // A read and a write are both refused with status 1 and nothing printed. The message names the
    // count and the option to pass, and neither the vault nor the copy changes.
    for (const QString& command : {QStringLiteral("list"), QStringLiteral("rm")}) {
        const QStringList args =
            command == QLatin1String("rm") ? QStringList{command, QStringLiteral("1")} : QStringList{command};
        const Ran ran = runCli(file, args, "master\n");
        QCOMPARE(ran.status, 1);
        QVERIFY(ran.out.isEmpty());
        QVERIFY2(ran.err.contains("would delete 2 of the 3 entries") && ran.err.contains("--accept-deletions"),
                 ran.err.constData());
        QCOMPARE(bytesOf(file), before);
        QVERIFY(QFile::exists(copy));
    }
    // --accept-deletions comes before the command name. With it the merge drops bob and cid, dan
    // is added, and the copy is deleted.
    const Ran accepted = runCli(file,
                                {QStringLiteral("--accept-deletions"), QStringLiteral("add"),
                                 QStringLiteral("--username"), QStringLiteral("dan")},
                                "master\npw4\n");
    QCOMPARE(accepted.status, 0);
    QCOMPARE(entriesIn(file), (std::vector<Entry>{kAnn, {QStringLiteral("dan"), QStringLiteral("pw4"), QString()}}));
    QVERIFY(!QFile::exists(copy));
}

void TestCli::namesFromElsewhereNeverSteerTheTerminal()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    // A name a sync engine allows, with an escape sequence and a bell in it.
    const QString copy =
        dir.filePath(QStringLiteral("data (Ann\u001b]0;owned\u0007's conflicted copy 2026-12-11).enc"));
    // The copy is under a different master password, so it cannot be opened. Info still succeeds,
    // and it prints the name.
    writeBytes(copy, fullVault(QStringLiteral("another"), {kBob}));
    const Ran info = runCli(file, {QStringLiteral("info")}, "master\n");
    QCOMPARE(info.status, 0);
    // Standard output and standard error must both show the name with pictures in place of ESC and
    // BEL.
    for (const QByteArray& printed : {info.out, info.err}) {
        QVERIFY2(!printed.contains('\x1b') && !printed.contains('\x07'), printed.constData());
        QVERIFY2(printed.contains("data (Ann\u241b]0;owned\u2407's conflicted copy 2026-12-11).enc"),
                 printed.constData());
    }
}

void TestCli::aCraftedFileIsReadWithinItsSize()
{
    // Line ends first, then one line of 128 MiB: what the file holds, nothing it seems to promise.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    // The crafted file keeps the first 8 bytes of a real vault, then 64 << 10 = 65536 carriage
    // returns, then one 128 << 20 byte (128 MiB) run of 'x'.
    QByteArray crafted = fullVault(QStringLiteral("master"), {}).left(8) + QByteArray(64 << 10, '\r');
    crafted += QByteArray(128 << 20, 'x');
    writeBytes(file, crafted);
    QProcess cli;
    QStringList args{QStringLiteral(KEYHAVEN_CLI), QStringLiteral("--file"), file, QStringLiteral("info")};
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's shadow memory needs more address space than this
    // prlimit --as=1073741824 caps the CLI's address space at 1 GiB (2^30 bytes). The 128 MiB line
    // has to be read within that cap.
    args = QStringList{QStringLiteral("--as=1073741824"), QStringLiteral("--")} + args;
#endif
    cli.start(QStringLiteral("prlimit"), args);
    cli.write("master\n");
    // Closing the write channel gives the CLI end of input after the one password line.
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    // The whole run of 'x' must count as a single entry.
    QVERIFY2(cli.readAllStandardOutput().contains("Entries: 1\n"), "one entry: the long line");
}

// Covers a conflict copy that is under the vault's earlier master password.
void TestCli::aCopyUnderAnEarlierPassword_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input"); // the master password, then the earlier one
    QTest::addColumn<QByteArray>("said");  // why the copy was left; empty: it was merged
    // With --earlier-password the CLI reads a second line as the earlier password. It opens the
    // copy, so nothing is said and the copy is merged.
    QTest::newRow("given") << QStringList{QStringLiteral("--earlier-password")} << QByteArray("new pass\nmaster\n")
                           << QByteArray();
    // The earlier password is asked for only once. The wrong "masterr" is used, the third line is
    // never read, and the copy is left with a message.
    QTest::newRow("mistyped, asked once")
        << QStringList{QStringLiteral("--earlier-password")} << QByteArray("new pass\nmasterr\nmaster\n")
        << QByteArray("because it is under another master password, which the "
                      "earlier master password given does not open");
    // Without the option the second line goes unused, and the copy is left because it is under
    // another password.
    QTest::newRow("not asked for") << QStringList{} << QByteArray("new pass\nmaster\n")
                                   << QByteArray("because it is under another master password:");
}

void TestCli::aCopyUnderAnEarlierPassword()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    // The vault is under "new pass" while its copy is under "master" and also holds bob.
    writeBytes(file, fullVault(QStringLiteral("new pass"), {kAnn}));
    QCOMPARE(runCli(file, {QStringLiteral("list")}, "new pass\n").status, 0); // this machine knows the file
    const QString copy = dir.filePath(QStringLiteral("data.sync-conflict-20261211-101010-ABCDEF2.enc"));
    const QByteArray copyBytes = fullVault(QStringLiteral("master"), {kAnn, kBob});
    writeBytes(copy, copyBytes);
    const Ran list = runCli(file, options + QStringList{QStringLiteral("list")}, input);
    QCOMPARE(list.status, 0);
    // A copy that is left must still list only the vault's own entry, say why on standard error,
    // and keep its bytes untouched.
    if (!said.isEmpty()) {
        QCOMPARE(list.out, QByteArray("1\tann\tmail.example.com\n"));
        QVERIFY2(list.err.contains(said), list.err.constData());
        QCOMPARE(bytesOf(copy), copyBytes);
        return;
    }
    QCOMPARE(list.out, QByteArray("1\tann\tmail.example.com\n2\tbob\t\n"));
    // A change writes the merge under the master password the file has, and the copy goes.
    QCOMPARE(runCli(file, options + QStringList{QStringLiteral("rm"), QStringLiteral("1")}, input).status, 0);
    // The written file must be byte for byte what fullVault gives for "new pass" and bob alone.
    QCOMPARE(bytesOf(file), fullVault(QStringLiteral("new pass"), {kBob}));
    QVERIFY(!QFile::exists(copy));
}

// Builds main() with a QCoreApplication and no GUI, then runs every TestCli slot.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
