// What Keyhaven copies leaves the clipboard after the time set, at the lock and at the end, but
// only while the clipboard still holds it: another program's copy is never touched.
#include "support/TestProgram.h"
#include "windows/gate/PasswordGate.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/main/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

const QStringList kEntries = {QStringLiteral("ann|||pw-ann|||mail.example")};

void setClipboardSeconds(TestProgram& p, const QString& seconds)
{
    p.fake.settings.write(QStringLiteral("Keyhaven"), QStringLiteral("Settings"), QStringLiteral("clipboardSeconds"),
                          seconds);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Copies as the person does: 0 username, 1 password, 2 location by the buttons and the Copy menu;
// 3 the generator's password.
QString copy(TestProgram& p, int what)
{
    MainWindow* main = p.mainWindow();
    p.selectRow(0);
    if (what == 3) {
        main->findChild<QAction*>(QStringLiteral("mnuDataItem_4"))->trigger();
        QTest::mouseClick(p.program->windows.generator->findChild<QPushButton*>(QStringLiteral("cmdCopy")),
                          Qt::LeftButton);
    } else if (what == 1) {
        main->findChild<QAction*>(QStringLiteral("mnuCopyItem_1"))->trigger();
    } else {
        QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("cmdCopy_%1").arg(what)), Qt::LeftButton);
    }
    return clipboardText();
}

} // namespace

class TestClipboardClearing : public QObject {
    Q_OBJECT
private slots:
    void clearedAfterTheTime_data();
    void clearedAfterTheTime();
    void anotherCopyIsNeverTouched_data();
    void anotherCopyIsNeverTouched();
    void zeroKeepsTheCopy();
    void aNewCopyTakesTheTimeAnew();
};

void TestClipboardClearing::clearedAfterTheTime_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("when"); // "time", "lock", "exit"
    const char* names[] = {"username", "password", "location", "generated password"};
    for (int what = 0; what < 4; ++what)
        QTest::newRow(names[what]) << what << "time";
    QTest::newRow("password, at the lock") << 1 << "lock";
    QTest::newRow("password, at the end") << 1 << "exit";
    QTest::newRow("generated password, at the end") << 3 << "exit";
}

void TestClipboardClearing::clearedAfterTheTime()
{
    QFETCH(int, what);
    QFETCH(QString, when);
    TestProgram p;
    setClipboardSeconds(p, when == QLatin1String("time") ? QStringLiteral("1") : QStringLiteral("60"));
    p.startWithEntries(kEntries);
    const QString copied = copy(p, what);
    QVERIFY(!copied.isEmpty());
    if (what != 3)
        QCOMPARE(copied, EntryStore::field(p.listEntries().front(), what));
    if (when == QLatin1String("time")) {
        QTest::qWait(500);
        QCOMPARE(clipboardText(), copied); // not before its time
        QTRY_VERIFY_WITH_TIMEOUT(clipboardText().isEmpty(), 3000);
    } else if (when == QLatin1String("lock")) {
        p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileLock"))->trigger();
        QVERIFY(p.program->vaultLocked());
    } else {
        p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileItem_0"))->trigger(); // Exit
        QCOMPARE(p.fake.programEnd.ends, 1);
    }
    QVERIFY(clipboardText().isEmpty());
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!now || now->formats().isEmpty()); // the secret mark went with it
    if (when != QLatin1String("exit"))         // at the end no window is left to say it
        QCOMPARE(p.status(), QStringLiteral("Clipboard cleared."));
}

void TestClipboardClearing::anotherCopyIsNeverTouched_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("other"); // what another program copies after Keyhaven
    QTest::addColumn<bool>("marked");   // and marks as a secret
    QTest::addColumn<QString>("when");
    for (const char* when : {"time", "lock", "exit"}) {
        QTest::newRow(qPrintable(QStringLiteral("other text, %1").arg(QLatin1String(when))))
            << 1 << "from another program" << false << when;
        QTest::newRow(qPrintable(QStringLiteral("emptied, %1").arg(QLatin1String(when)))) << 1 << "" << false << when;
    }
    // The same text, marked as a secret where Keyhaven did not mark it: another program's copy.
    QTest::newRow("the same username marked as a secret") << 0 << "ann" << true << "exit";
}

void TestClipboardClearing::anotherCopyIsNeverTouched()
{
    QFETCH(int, what);
    QFETCH(QString, other);
    QFETCH(bool, marked);
    QFETCH(QString, when);
    TestProgram p;
    setClipboardSeconds(p, when == QLatin1String("time") ? QStringLiteral("1") : QStringLiteral("60"));
    p.startWithEntries(kEntries);
    copy(p, what);
    p.mainWindow()->showStatus(QStringLiteral("before"));
    auto* theirs = new QMimeData;
    theirs->setText(other);
    if (marked)
        theirs->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(theirs);
    if (when == QLatin1String("time"))
        QTest::qWait(1500);
    else if (when == QLatin1String("lock"))
        p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileLock"))->trigger();
    else
        p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileItem_0"))->trigger();
    QCOMPARE(clipboardText(), other);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
             marked ? QByteArray("secret") : QByteArray());
    QVERIFY(p.status() != QStringLiteral("Clipboard cleared."));
}

void TestClipboardClearing::zeroKeepsTheCopy()
{
    // As the original program did: the copy stays until something else replaces it, at the lock
    // and at the end too.
    TestProgram p;
    setClipboardSeconds(p, QStringLiteral("0"));
    p.startWithEntries(kEntries);
    QCOMPARE(p.ctx->clipboard.clearAfter(), 0);
    copy(p, 1);
    p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileLock"))->trigger();
    QVERIFY(p.program->vaultLocked());
    QCOMPARE(clipboardText(), QStringLiteral("pw-ann"));
    p.gate()->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    QCOMPARE(p.fake.programEnd.ends, 1);
    QCOMPARE(clipboardText(), QStringLiteral("pw-ann"));
}

void TestClipboardClearing::aNewCopyTakesTheTimeAnew()
{
    TestProgram p;
    setClipboardSeconds(p, QStringLiteral("2"));
    p.startWithEntries(kEntries);
    copy(p, 0);
    QTest::qWait(1200);
    copy(p, 2);
    QTest::qWait(1200); // past the first copy's time, not the second's
    QCOMPARE(clipboardText(), QStringLiteral("mail.example"));
    QTRY_VERIFY_WITH_TIMEOUT(clipboardText().isEmpty(), 3000);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestClipboardClearing test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_clipboard_clearing.moc"
