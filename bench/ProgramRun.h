#pragma once
#include "support/TestProgram.h"

#include <chrono>
#include <functional>

// One run of the program on a data file, driven as a person drives it (in this process, with the
// platform's seams faked): the file read as the program starts, the master password typed into
// the gate, and Enter. It times what the person waits for: the start up to the gate, and Enter
// up to the list's first painted screen (and, where asked, up to a later state of the window).
class ProgramRun {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgramRun(const QString& folder);

    // Seconds from the start to the gate, and from Enter to the list painted, then until
    // `settled` holds (the conflict copies merged, say), events running all along.
    double unlock(const QString& password, const std::function<bool()>& settled = {});
    // Runs events until the condition holds (or a minute passed).
    static void runUntil(const std::function<bool()>& condition);
    // Runs events until nothing more is waiting.
    static void settle();

    TestProgram& program() { return m_program; }
    QString status() const { return m_program.status(); }

private:
    TestProgram m_program;
};

// Seconds between two moments.
inline double secondsBetween(ProgramRun::Clock::time_point from, ProgramRun::Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}
