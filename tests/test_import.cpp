// keyhaven-cli's import, run as a user runs it, on small files; and the CSV reading and writing
// under it.
#include "core/exchange/Csv.h"
#include "core/exchange/ImportCsv.h"
#include "support/CliRun.h"
#include "support/VaultBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

// Runs the import through the command-line program on small temporary vaults and CSV files, and
// checks the CSV reader and writer it rests on. Most tests write a vault with fullVault, keep its
// bytes and run the program through runCli with the master password on standard input. They then
// compare the exit status, standard error and the vault's bytes, and a refused import must leave
// those bytes exactly as they were. The data-driven tests hand whole entry lists over as a column,
// which is why std::vector<Entry> is declared as a metatype here.
Q_DECLARE_METATYPE(std::vector<Entry>)

namespace {

// kAnn has a location and kBob an empty one, so the expected files cover both a filled and an
// empty last field.
const Entry kAnn{QStringLiteral("ann"), QStringLiteral("pw1"), QStringLiteral("mail.example.com")};
const Entry kBob{QStringLiteral("bob"), QStringLiteral("pw2"), QString()};

} // namespace

// QTest runs each private slot in turn, and a slot with a _data twin runs once for each row that
// twin adds.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void csvKeepsEveryField();
    void exportThenImportGivesTheSameEntries();
    void importsEachKindOfExport_data();
    void importsEachKindOfExport();
    void unstorableTextIsRefusedWithItsLines();
    void importRefuses_data();
    void importRefuses();
    void recordsWithoutAUsername_data();
    void recordsWithoutAUsername();
    void onlyImportTakesSkipInvalid();
};

// A write-then-read round trip over fields that hold the separator, quotes, CRLF and LF inside a
// field, leading and trailing blanks, an empty field and non-ASCII text.
void TestImport::csvKeepsEveryField()
{
    const std::vector<QStringList> records = {
        {QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines")},
        {QStringLiteral(" blanks "), QString(), QStringLiteral("Ünïcödé ß €")},
        {QStringLiteral("last"), QStringLiteral("line\nbreak"), QStringLiteral("x")}};
    const QByteArray text = csv::write(records);
    // The writer ends every record with CRLF, the last one included.
    QVERIFY(text.endsWith("\r\n"));
    const std::vector<csv::Record> read = csv::read(text).value;
    QCOMPARE(read.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        QCOMPARE(read[i].fields, records[i]);
    QCOMPARE(read[0].line, 1);
    QCOMPARE(read[1].line, 3); // the first record spans two lines
    QCOMPARE(read[2].line, 4);
    // A field that starts with U+FEFF keeps it, even first in the file, where a byte-order mark goes.
    const QStringList marked = {QStringLiteral("\uFEFFfirst"), QStringLiteral("x")};
    // This passes only if the read does not take the written leading U+FEFF for a byte-order mark
    // and drop it.
    QCOMPARE(csv::read(csv::write({marked})).value.front().fields, marked);
    // LF line ends, a byte-order mark and no last line end read the same.
    const std::vector<csv::Record> plain = csv::read("\xEF\xBB\xBFu,p\nv,\"q\nr\"").value;
    QCOMPARE(plain.size(), size_t(2));
    QCOMPARE(plain[0].fields, (QStringList{"u", "p"}));
    QCOMPARE(plain[1].fields, (QStringList{"v", "q\nr"}));
}

// An export from one vault, imported into another vault with a different master password, must
// give back the same entries in the same order.
void TestImport::exportThenImportGivesTheSameEntries()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    // Together these cover a comma, a quote, a CRLF, blanks, non-ASCII text and an empty location.
    const std::vector<Entry> tricky = {
        kAnn, {"comma, inside", "quote \" inside", "line\r\nbreak"}, {" blanks ", "Ünïcödé ß €", ""}, kBob};
    writeBytes(file, fullVault(QStringLiteral("master"), tricky));
    // The last argument is what the program reads on standard input: the master password and its
    // line end.
    const Ran exported = runCli(file, {QStringLiteral("export")}, "master\n");
    QCOMPARE(exported.status, 0);
    // The header row comes first, ending in CRLF as csv::write ends its records.
    QVERIFY(exported.out.startsWith("username,password,location\r\n"));
    const QString csvFile = dir.filePath(QStringLiteral("out.csv"));
    writeBytes(csvFile, exported.out);
    const QString other = dir.filePath(QStringLiteral("other.enc"));
    // entriesIn(other) must later equal tricky exactly, so the target vault must hold no entries
    // of its own before the import.
    writeBytes(other, vaultformat::passwordOnly(QStringLiteral("another")));
    const Ran imported = runCli(other, {QStringLiteral("import"), csvFile}, "another\n");
    QVERIFY2(imported.status == 0, imported.err.constData());
    // The comparison is ordered, so the import keeps the CSV's record order.
    QCOMPARE(entriesIn(other), tricky);
}

// Each row is one export layout, named by its header columns. Every layout must map onto the same
// two entries.
void TestImport::importsEachKindOfExport_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<std::vector<Entry>>("entries");
    // The second password holds a comma and a quote, written in every layout as "p,w""2".
    const std::vector<Entry> two = {{"ann", "pw1", "https://mail.example.com/"}, {"bob", "p,w\"2", ""}};
    QTest::newRow("this program's own") << QByteArray("username,password,location\r\nann,pw1,https://mail.example.com/"
                                                      "\r\nbob,\"p,w\"\"2\",\r\n")
                                        << two;
    QTest::newRow("Username, Password, URL with Group and Title")
        << QByteArray("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                      "\"Last Modified\",\"Created\"\n\"Root\",\"Mail\",\"ann\",\"pw1\",\"https://mail.example.com/\","
                      "\"\",\"\",\"0\",\"2026-01-01T00:00:00Z\",\"2026-01-01T00:00:00Z\"\n\"Root\",\"Bank\",\"bob\","
                      "\"p,w\"\"2\",\"\",\"a note\nover two lines\",\"\",\"0\",\"\",\"\"\n")
        << two;
    // The third record is of type note and has no login fields. The expected list holds only two
    // entries, so it must be left out without being refused.
    QTest::newRow("login_username, login_password, login_uri")
        << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                      "login_totp\n,,login,Mail,,,0,https://mail.example.com/,ann,pw1,\n,,login,Bank,,,0,,bob,"
                      "\"p,w\"\"2\",\n,,note,A note,secret text,,0,,,,\n")
        << two;
    // Columns the import has no use for, such as guid and timeCreated, must not disturb the
    // mapping.
    QTest::newRow("url, username, password") << QByteArray("url,username,password,httpRealm,formActionOrigin,guid,"
                                                           "timeCreated\nhttps://mail.example.com/,ann,pw1,,,{1},1\n,"
                                                           "bob,\"p,w\"\"2\",,,{2},2\n")
                                             << two;
    QTest::newRow("name, url, username, password, note")
        << QByteArray("name,url,username,password,note\nMail,https://mail.example.com/,ann,pw1,\nBank,,bob,"
                      "\"p,w\"\"2\",\n")
        << two;
}

// Calls importcsv::read directly, without the program, and expects nothing refused.
void TestImport::importsEachKindOfExport()
{
    QFETCH(QByteArray, csv);
    QFETCH(std::vector<Entry>, entries);
    const ResultWith<importcsv::Found> read = importcsv::read(csv);
    QVERIFY2(read.ok, qPrintable(read.reason));
    QCOMPARE(read.value.entries, entries);
    QCOMPARE(read.value.refused, QStringList());
}

// One record that cannot be stored refuses the whole import. The program exits with 1, leaves the
// vault byte for byte as it was, and names each bad record by its starting line.
void TestImport::unstorableTextIsRefusedWithItsLines()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    const QByteArray before = bytesOf(file);
    const QString csvFile = dir.filePath(QStringLiteral("in.csv"));
    writeBytes(csvFile, "username,password,location\n"
                        "fine,pw,\n"
                        "\"two\nlines\",pw,\n"             // lines 3 and 4, and fine
                        "a|||b,pw,\n"                      // line 5
                        "ok,pw,\xE6\x97\xA5\xE6\x9C\xAC\n" // line 6: outside the code page
                        "ends in bar|,pw,\n");             // line 7
    const Ran ran = runCli(file, {QStringLiteral("import"), csvFile}, "master\n");
    QCOMPARE(ran.status, 1);
    QCOMPARE(bytesOf(file), before);
    for (const char* line : {"line 5:", "line 6:", "line 7:"})
        QVERIFY2(ran.err.contains(line), ran.err.constData());
    QVERIFY2(!ran.err.contains("line 2:") && !ran.err.contains("line 3:"), ran.err.constData());
    // An unknown header is refused as such.
    writeBytes(csvFile, "a,b,c\n1,2,3\n");
    const Ran unknown = runCli(file, {QStringLiteral("import"), csvFile}, "master\n");
    QCOMPARE(unknown.status, 1);
    QVERIFY(unknown.err.contains("header"));
}

// source is a file name inside the temporary folder or an absolute path, and reason is a piece
// that standard error must contain.
void TestImport::importRefuses_data()
{
    QTest::addColumn<QString>("source"); // in the temporary folder, or a path
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("reason");
    const QByteArray ann = "username,password,location\nann,pw1,\n";
    QTest::newRow("an unclosed quote") << "in.csv" << ann + "bob,\"pw2,\ncid,pw3,\n"
                                       << QByteArray("line 3: a quoted field is not closed");
    QTest::newRow("no username") << "in.csv" << ann + ",pw2,x\n" << QByteArray("line 3: You must enter a username");
    QTest::newRow("no password") << "in.csv" << ann + "bob,,\n" << QByteArray("line 3: You must enter a password");
    QTest::newRow("a device") << "/dev/zero" << QByteArray() << QByteArray("is no file but a device");
    QTest::newRow("a pipe") << "pipe" << QByteArray() << QByteArray("is no file but a pipe");
    // The row's file is made in importRefuses one MiB over this limit.
    QTest::newRow("too large") << "big.csv" << QByteArray() << QByteArray("is larger than 256 MiB");
}

void TestImport::importRefuses()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    const QByteArray before = bytesOf(file);
    // An absolute source such as /dev/zero is used as it is, and the others go into the temporary
    // folder.
    const QString path = QDir::isAbsolutePath(source) ? source : dir.filePath(source);
    // The device, pipe and big rows have no CSV text. Their paths already exist or are made below.
    if (!csv.isEmpty())
        writeBytes(path, csv);
    if (source == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Constructed for every row, but opened and grown only for big.csv.
    QFile big(path);
    if (source == QLatin1String("big.csv"))
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(257) << 20)); // sparse: takes no disk
    const Ran ran = runCli(file, {QStringLiteral("import"), path}, "master\n");
    QVERIFY2(ran.status == 1, ran.err.constData());
    QVERIFY2(ran.err.contains(reason), ran.err.constData());
    // A refused import writes nothing to standard output.
    QVERIFY(ran.out.isEmpty());
    QCOMPARE(bytesOf(file), before);
}

// A title or name may stand in for an empty username. In these rows, status 0 means all was
// imported, 1 that nothing was, and 4 that --skip-invalid left something out.
void TestImport::recordsWithoutAUsername_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("skipInvalid");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err"); // FILE: the file's path
    QTest::addColumn<std::vector<Entry>>("imported");
    // The six quoted columns of the Group/Title layout, shared by the rows below.
    const QByteArray titled = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n";
    // The two entries without a username take their Title, and the two-line note does not change
    // how later lines are counted.
    QTest::newRow("a Title stands in for the username")
        << titled + "\"Root\",\"Mail\",\"ann\",\"pw1\",\"https://mail.example.com/\",\"\"\n"
                    "\"Root\",\"Home Wi-Fi\",\"\",\"wifi code\",\"\",\"router on the shelf\nupstairs\"\n"
                    "\"Root\",\"Door\",\"\",\"4711\",\"\",\"\"\n"
        << false << 0 << QByteArray("imported 3 entries\n")
        << std::vector<Entry>{
               {"ann", "pw1", "https://mail.example.com/"}, {"Home Wi-Fi", "wifi code", ""}, {"Door", "4711", ""}};
    // --skip-invalid is given, but nothing is refused, so the status is 0 and no "left out" text
    // appears.
    QTest::newRow("a name stands in, nothing refused with --skip-invalid")
        << QByteArray("name,url,username,password,note\nBank PIN,,,1234,card in the drawer\n"
                      "Shop,https://shop.example.com/,cid,pw3,\n")
        << true << 0 << QByteArray("imported 2 entries\n")
        << std::vector<Entry>{{"Bank PIN", "1234", ""}, {"cid", "pw3", "https://shop.example.com/"}};
    // An empty login_username takes the name "Router". The note-type record is dropped without a
    // word, so one entry is imported.
    QTest::newRow("a name beside login_username, a note skipped")
        << QByteArray(
               "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
               "login_totp\n,,login,Router,,,0,http://192.168.1.1/,,admin pw,\n,,note,A note,secret text,,0,,,,\n")
        << false << 0 << QByteArray("imported 1 entries\n")
        << std::vector<Entry>{{"Router", "admin pw", "http://192.168.1.1/"}};
    const QByteArray untitled = titled + "\"Root\",\"Mail\",\"ann\",\"pw1\",\"\",\"two\nlines\"\n"
                                         "\"Root\",\"\",\"\",\"lost pw\",\"\",\"\"\n"
                                         "\"Root\",\"Door\",\"\",\"4711\",\"\",\"\"\n";
    const QByteArray neither = "line 4: You must enter a username (it has no title either to stand in for it)\n";
    // Without --skip-invalid, one bad record stops the whole import, and the program says how many
    // would have been stored.
    QTest::newRow("neither username nor title: nothing written")
        << untitled << false << 1
        << "keyhaven-cli: nothing was imported from FILE (with --skip-invalid, the 2 entries that can be stored would "
           "be):\n" +
               neither
        << std::vector<Entry>{};
    // With --skip-invalid, the two storable records are imported with empty locations, and the
    // status is 4.
    QTest::newRow("neither username nor title, --skip-invalid imports the rest")
        << untitled << true << 4
        << "keyhaven-cli: left out of the import from FILE:\n" + neither + "imported 2 entries\n"
        << std::vector<Entry>{{"ann", "pw1", ""}, {"Door", "4711", ""}};
    QTest::newRow("--skip-invalid names each refused record and why")
        << QByteArray("name,url,username,password,note\n"
                      "a|||b,,,pw,\n"
                      "Mail,,ann,,\n"
                      "Shop,,cid,pw3,\n"
                      ",,,,just a note\n"
                      "Wi-Fi,,,\xE6\x97\xA5,\n")
        << true << 4
        << QStringLiteral("keyhaven-cli: left out of the import from FILE:\n"
                          "line 2: the title, which stands in for the username, cannot be stored: it holds \"|||\", "
                          "which separates the fields in the data file\n"
                          "line 3: You must enter a password\n"
                          "line 6: the password cannot be stored: it holds the character \"\u65E5\" (U+65E5), which "
                          "the data file cannot store\n"
                          "imported 1 entries\n")
               .toUtf8()
        << std::vector<Entry>{{"cid", "pw3", ""}};
    // When nothing at all can be stored, --skip-invalid still gives status 1 and a message of its
    // own.
    QTest::newRow("--skip-invalid with nothing that can be stored")
        << QByteArray("username,password,location\n,pw,x\n") << true << 1
        << QByteArray("keyhaven-cli: nothing was imported from FILE, since none of its records can be stored:\n"
                      "line 2: You must enter a username\n")
        << std::vector<Entry>{};
}

// The exact file a save of the entries writes, or the file untouched; what is said on standard
// error, line by line.
void TestImport::recordsWithoutAUsername()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, skipInvalid);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    QFETCH(std::vector<Entry>, imported);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    const QByteArray before = bytesOf(file);
    const QString csvFile = dir.filePath(QStringLiteral("export.csv"));
    writeBytes(csvFile, csv);
    QStringList args{QStringLiteral("import"), csvFile};
    if (skipInvalid)
        args.append(QStringLiteral("--skip-invalid"));
    const Ran ran = runCli(file, args, "master\n");
    QCOMPARE(ran.status, status);
    // err is this test's own copy, so replace may change it in place. It puts the CSV's real path
    // where FILE stands.
    QCOMPARE(ran.err, err.replace("FILE", csvFile.toUtf8()));
    QVERIFY(ran.out.isEmpty());
    // Imported entries are expected after the vault's kAnn, in the CSV's order.
    std::vector<Entry> after{kAnn};
    after.insert(after.end(), imported.begin(), imported.end());
    // Nothing imported means the original bytes. Otherwise the file must match what a full save of
    // kAnn plus the new entries writes.
    QCOMPARE(bytesOf(file), imported.empty() ? before : fullVault(QStringLiteral("master"), after));
}

// Only import takes it; the help shows it there, and what its exit status means.
void TestImport::onlyImportTakesSkipInvalid()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    writeBytes(file, fullVault(QStringLiteral("master"), {kAnn}));
    // --help is answered without a password, so standard input is empty.
    const Ran help = runCli(file, {QStringLiteral("--help")}, QByteArray());
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.contains("\n  import FILE [--skip-invalid] "), help.out.constData());
    QVERIFY2(help.out.contains("; 4 done, but not all of it: import --skip-invalid left out"), help.out.constData());
    // Exactly three mentions: a fourth would mean the option shows up under another command.
    QCOMPARE(help.out.count("--skip-invalid"), 3); // the usage, the help of import, the exit status
    const Ran list = runCli(file, {QStringLiteral("list"), QStringLiteral("--skip-invalid")}, "master\n");
    QCOMPARE(list.status, 1);
    // list refuses the option with status 1 even though the password is on standard input, and
    // prints no entries.
    QCOMPARE(list.err, QByteArray("keyhaven-cli: usage of \"list\" not understood; see keyhaven-cli --help\n"));
    QVERIFY(list.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
