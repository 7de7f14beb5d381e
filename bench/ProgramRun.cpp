/*
 * Drives one TestProgram as a person would and times only the waits: start to gate, then Enter to
 * the list's first paint, plus any wait for a later state. runUntil and settle pump the event loop
 * so queued work runs between steps.
 */
#include "ProgramRun.h"

#include "ShownRowsFloor.h"
#include "windows/gate/PasswordGate.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTest>

ProgramRun::ProgramRun(const QString& folder) : m_program(folder) {}

double ProgramRun::unlock(const QString& password, const std::function<bool()>& settled)
{
    const Clock::time_point started = Clock::now();
    m_program.start(); // reads the file, opens the gate
    const Clock::time_point atGate = Clock::now();
    PasswordGate* gate = m_program.gate();
    if (!gate)
        qFatal("no gate");
    auto* box = gate->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    box->setText(password); // the person types: not timed
    const Clock::time_point enter = Clock::now();
    // The main window must be visible once this click returns, or the run ends with the program's
    // status.
    QTest::keyClick(box, Qt::Key_Return);
    MainWindow* main = m_program.mainWindow();
    if (!main || !main->isVisible())
        qFatal("the main window was not shown: %s", qPrintable(m_program.status()));
    waitForPaint(main->list().viewport());
    if (settled)
        runUntil(settled);
    return secondsBetween(started, atGate) + secondsBetween(enter, Clock::now());
}

void ProgramRun::runUntil(const std::function<bool()>& condition)
{
    // Runs events in slices of up to 5 ms for at most a minute, then checks once more.
    const QDeadlineTimer deadline(60000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!condition())
        qFatal("the program never got there");
}

void ProgramRun::settle()
{
    // A fixed three passes over the queued events, not a check that the queue is empty.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}
