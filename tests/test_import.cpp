// keyhaven-cli's import, run as a user runs it, on small files; and the CSV reading and writing
// under it.
#include "core/exchange/Csv.h"
#include "core/exchange/ImportCsv.h"
#include "support/CliRun.h"
#include "support/VaultBytes.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

Q_DECLARE_METATYPE(std::vector<Entry>)

namespace {

const Entry kAnn{QStringLiteral("ann"), QStringLiteral("pw1"), QStringLiteral("mail.example.com")};
const Entry kBob{QStringLiteral("bob"), QStringLiteral("pw2"), QString()};

} // namespace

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
};

void TestImport::csvKeepsEveryField()
{
    const std::vector<QStringList> records = {
        {QStringLiteral("a,b"), QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines")},
        {QStringLiteral(" blanks "), QString(), QStringLiteral("Ünïcödé ß €")},
        {QStringLiteral("last"), QStringLiteral("line\nbreak"), QStringLiteral("x")}};
    const QByteArray text = csv::write(records);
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
    QCOMPARE(csv::read(csv::write({marked})).value.front().fields, marked);
    // LF line ends, a byte-order mark and no last line end read the same.
    const std::vector<csv::Record> plain = csv::read("\xEF\xBB\xBFu,p\nv,\"q\nr\"").value;
    QCOMPARE(plain.size(), size_t(2));
    QCOMPARE(plain[0].fields, (QStringList{"u", "p"}));
    QCOMPARE(plain[1].fields, (QStringList{"v", "q\nr"}));
}

void TestImport::exportThenImportGivesTheSameEntries()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.enc"));
    const std::vector<Entry> tricky = {
        kAnn, {"comma, inside", "quote \" inside", "line\r\nbreak"}, {" blanks ", "Ünïcödé ß €", ""}, kBob};
    writeBytes(file, fullVault(QStringLiteral("master"), tricky));
    const Ran exported = runCli(file, {QStringLiteral("export")}, "master\n");
    QCOMPARE(exported.status, 0);
    QVERIFY(exported.out.startsWith("username,password,location\r\n"));
    const QString csvFile = dir.filePath(QStringLiteral("out.csv"));
    writeBytes(csvFile, exported.out);
    const QString other = dir.filePath(QStringLiteral("other.enc"));
    writeBytes(other, vaultformat::passwordOnly(QStringLiteral("another")));
    const Ran imported = runCli(other, {QStringLiteral("import"), csvFile}, "another\n");
    QVERIFY2(imported.status == 0, imported.err.constData());
    QCOMPARE(entriesIn(other), tricky);
}

void TestImport::importsEachKindOfExport_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<std::vector<Entry>>("entries");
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
    QTest::newRow("login_username, login_password, login_uri")
        << QByteArray("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                      "login_totp\n,,login,Mail,,,0,https://mail.example.com/,ann,pw1,\n,,login,Bank,,,0,,bob,"
                      "\"p,w\"\"2\",\n,,note,A note,secret text,,0,,,,\n")
        << two;
    QTest::newRow("url, username, password") << QByteArray("url,username,password,httpRealm,formActionOrigin,guid,"
                                                           "timeCreated\nhttps://mail.example.com/,ann,pw1,,,{1},1\n,"
                                                           "bob,\"p,w\"\"2\",,,{2},2\n")
                                             << two;
    QTest::newRow("name, url, username, password, note")
        << QByteArray("name,url,username,password,note\nMail,https://mail.example.com/,ann,pw1,\nBank,,bob,"
                      "\"p,w\"\"2\",\n")
        << two;
}

void TestImport::importsEachKindOfExport()
{
    QFETCH(QByteArray, csv);
    QFETCH(std::vector<Entry>, entries);
    const ResultWith<std::vector<Entry>> read = importcsv::entries(csv);
    QVERIFY2(read.ok, qPrintable(read.reason));
    QCOMPARE(read.value, entries);
}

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
    const QString path = QDir::isAbsolutePath(source) ? source : dir.filePath(source);
    if (!csv.isEmpty())
        writeBytes(path, csv);
    if (source == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QFile big(path);
    if (source == QLatin1String("big.csv"))
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(257) << 20)); // sparse: takes no disk
    const Ran ran = runCli(file, {QStringLiteral("import"), path}, "master\n");
    QVERIFY2(ran.status == 1, ran.err.constData());
    QVERIFY2(ran.err.contains(reason), ran.err.constData());
    QVERIFY(ran.out.isEmpty());
    QCOMPARE(bytesOf(file), before);
}

QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
