// Times what a person waits for, through the program's own path (its windows driven in this
// process on the offscreen platform, from the data file on disk to the list painted): unlocking
// (the first time on a machine, later, after a sync engine replaced the file, with a conflict copy
// beside it), a command from the list with its save, a sort. Each beside its floor, measured in the
// same run: showing the same rows by the least a Qt program does, loading both files, writing the
// file. Run it through scripts/bench.sh; "--memory FILE" and "--memory-floor FILE" print the
// resident memory after an unlock of the program and of the floor.
#include "BenchData.h"
#include "ProgramRun.h"
#include "ShownRowsFloor.h"
#include "core/vault/EntrySearch.h"
#include "core/vault/EntrySort.h"
#include "core/vault/VaultStorage.h"
#include "windows/editor/EntryEditor.h"
#include "windows/find/FindWindow.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using namespace benchdata;

namespace {

// The entry counts every case is registered for, and printSummary's two columns.
constexpr int kSizes[] = {100000, 1000000};
// The name of the conflict copy placed beside the data file; UnlockWithCopy fails if a file of
// this name is still there after the unlock.
const QString kCopyName = QStringLiteral("data.sync-conflict-20261213-101010-ABCDEFG.enc");

// A folder of its own for one case: its data file, and its own record folder (the program reads
// XDG_STATE_HOME once for each vault it opens).
class CaseFolder {
public:
    // Points XDG_STATE_HOME at this case's own state folder for the whole process, until the next
    // CaseFolder replaces it; both temporary folders go with the object.
    CaseFolder() { qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path())); }
    QString path() const { return m_dir.path(); }
    QString dataFile() const { return vaultstorage::vaultPath(m_dir.path()); }
    QString copyFile() const { return m_dir.filePath(kCopyName); }
    // Removing the keyhaven folder under the state folder makes the next unlock a first one.
    void forgetRecords() const { QDir(m_state.filePath(QStringLiteral("keyhaven"))).removeRecursively(); }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_state;
};

// The million-entry cases run three iterations, the others five.
int iterationsFor(int count)
{
    return count >= 1000000 ? 3 : 5;
}

// ---- Floors ----

void writeFloor(const QString& folder, const QByteArray& bytes)
{
    // An atomic save's least: a new file in the folder, on disk, renamed over the old one.
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/floor.enc"));
    // The temporary file sits in the same folder, so the rename stays on one file system; 0600
    // gives owner-only access, as writeFile does.
    const QByteArray temp = target + ".new";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    qsizetype done = 0;
    // Loops because a write may take fewer bytes than asked; a zero or failed write stops the
    // loop, and the size check below catches it.
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    // fsync before close puts the bytes on disk, the cost an atomic save pays; any failure, an
    // unopened file included, is fatal.
    if (fd < 0 || done != bytes.size() || ::fsync(fd) != 0 || ::close(fd) != 0 ||
        ::rename(temp.constData(), target.constData()) != 0)
        qFatal("cannot write the floor file");
}

void ShowRowsFloor(benchmark::State& state, int count)
{
    CaseFolder folder;
    // The file is written once, outside the loop; each iteration reads, indexes and paints it
    // anew, and the floor is destroyed after the time is taken.
    writeFile(folder.dataFile(), fileOf(makeEntries(count)));
    for (auto _ : state) {
        const ProgramRun::Clock::time_point from = ProgramRun::Clock::now();
        ShownRowsFloor floor(folder.dataFile());
        state.SetIterationTime(secondsBetween(from, ProgramRun::Clock::now()));
    }
}

void LoadBothFloor(benchmark::State& state, int count)
{
    CaseFolder folder;
    writeFile(folder.dataFile(), fileOf(makeEntries(count)));
    // The copy differs in one password at round 0: with 100,000 entries the step is 100,000, so
    // only row 0 changes.
    writeFile(folder.copyFile(), fileOf(withChanges(makeEntries(count), 1, 0)));
    for (auto _ : state) {
        const ProgramRun::Clock::time_point from = ProgramRun::Clock::now();
        ShownRowsFloor floor(folder.dataFile());
        const QByteArray copy = readWhole(folder.copyFile());
        // The copy's lines are indexed but never shown; DoNotOptimize keeps that work from being
        // dropped.
        benchmark::DoNotOptimize(indexLines(copy).size());
        state.SetIterationTime(secondsBetween(from, ProgramRun::Clock::now()));
    }
}

// ---- Unlocking ----

// A later unlock on this machine: its record knows the file.
void UnlockLater(benchmark::State& state, int count)
{
    CaseFolder folder;
    writeFile(folder.dataFile(), fileOf(makeEntries(count)));
    {
        // An untimed first unlock leaves this machine's record of the file, so every timed unlock
        // below is a later one.
        ProgramRun first(folder.path());
        first.unlock(kMaster);
        ProgramRun::settle();
    }
    for (auto _ : state) {
        ProgramRun run(folder.path());
        state.SetIterationTime(run.unlock(kMaster));
        ProgramRun::settle();
    }
}

// The first unlock on a machine: no record of the file yet.
void UnlockFirst(benchmark::State& state, int count)
{
    CaseFolder folder;
    writeFile(folder.dataFile(), fileOf(makeEntries(count)));
    double settled = 0;
    for (auto _ : state) {
        // The records are removed before each run, so every iteration is a first unlock.
        folder.forgetRecords();
        ProgramRun run(folder.path());
        state.SetIterationTime(run.unlock(kMaster));
        // The time settle takes after the paint is kept apart and reported as a per-iteration mean
        // in its own counter, not in the iteration time.
        const ProgramRun::Clock::time_point shown = ProgramRun::Clock::now();
        ProgramRun::settle();
        settled += secondsBetween(shown, ProgramRun::Clock::now());
    }
    state.counters["then, record (s)"] = benchmark::Counter(settled / double(state.iterations()));
}

// After a sync engine put the file in place anew with one entry changed elsewhere.
void UnlockReplaced(benchmark::State& state, int count)
{
    CaseFolder folder;
    const std::vector<Entry> entries = makeEntries(count);
    int round = 0;
    for (auto _ : state) {
        // Set-up is paused out; the reported time is the manual one set below.
        state.PauseTiming();
        // Each round restores the original file and unlocks it once so the record knows it, then
        // replaces it with one password changed, the round making each replacement differ from the
        // last.
        writeFile(folder.dataFile(), fileOf(entries));
        {
            ProgramRun known(folder.path());
            known.unlock(kMaster);
            ProgramRun::settle();
        }
        writeFile(folder.dataFile(), fileOf(withChanges(entries, 1, ++round)));
        state.ResumeTiming();
        ProgramRun run(folder.path());
        state.SetIterationTime(run.unlock(kMaster));
        ProgramRun::settle();
    }
}

// With a conflict copy beside the file, `changed` entries changed on the other machine: until the
// list shows the merge.
void UnlockWithCopy(benchmark::State& state, int count, int changed)
{
    CaseFolder folder;
    std::vector<Entry> entries = makeEntries(count);
    writeFile(folder.dataFile(), fileOf(entries));
    {
        ProgramRun first(folder.path());
        first.unlock(kMaster);
        ProgramRun::settle();
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Changes build up from round to round, since the entries keep every earlier round's new
        // passwords; only the copy is rewritten.
        entries = withChanges(std::move(entries), changed, ++round);
        writeFile(folder.copyFile(), fileOf(entries));
        state.ResumeTiming();
        ProgramRun run(folder.path());
        // Timing runs until the status reports the merge, not only until the first paint.
        state.SetIterationTime(run.unlock(kMaster, [&run] {
            return run.status().contains(QLatin1String("Changes from another machine were merged"));
        }));
        // A merge must also consume the copy; one still present ends the run.
        if (QFile::exists(folder.copyFile()))
            qFatal("the copy was not merged: %s", qPrintable(run.status()));
        ProgramRun::settle();
    }
}

// ---- Commands from the list, and sorting ----

// An unlocked program on a file of `count` entries, kept for the iterations of one case.
class UnlockedProgram {
public:
    // The program stays unlocked for every iteration of the case, so each command works on the
    // list the previous one left.
    explicit UnlockedProgram(int count) : m_bytes(fileOf(makeEntries(count)))
    {
        writeFile(m_folder.dataFile(), m_bytes);
        m_run = std::make_unique<ProgramRun>(m_folder.path());
        m_run->unlock(kMaster);
        ProgramRun::settle();
    }
    MainWindow& main() { return *m_run->program().mainWindow(); }
    TestProgram& program() { return m_run->program(); }
    QString folder() const { return m_folder.path(); }
    QByteArray fileBytes() const { return readWhole(m_folder.dataFile()); }

private:
    CaseFolder m_folder;
    QByteArray m_bytes;
    std::unique_ptr<ProgramRun> m_run;
};

void saveInEditor(TestProgram& program, const QString& password)
{
    EntryEditor* editor = program.editor();
    if (!editor)
        qFatal("no editor");
    // An empty username gets "someone" before the save is clicked; a filled one is kept.
    if (editor->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->text().isEmpty())
        editor->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->setText(QStringLiteral("someone"));
    editor->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
}

void Command(benchmark::State& state, int count, const QString& command)
{
    UnlockedProgram p(count);
    // The list sorted by a column, as a person who clicked a header has it.
    p.main().list().header()->sectionClicked(0);
    // Lets the header click's sort finish before the first timed command.
    ProgramRun::settle();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Steps 7919 rows a round, wrapping below the last index: with 100,000 entries, rounds 0,
        // 1 and 2 select rows 0, 7919 and 15838.
        const int row = (round++ * 7919) % (p.program().ctx->vault.entries().count() - 1);
        p.program().selectRow(row);
        // Add and edit open the editor untimed; delete needs no set-up.
        if (command != QLatin1String("delete")) {
            command == QLatin1String("add") ? p.main().addEntry() : p.main().editSelected();
            ProgramRun::settle();
        }
        state.ResumeTiming();
        const ProgramRun::Clock::time_point from = ProgramRun::Clock::now();
        if (command == QLatin1String("delete")) {
            // The faked message boxes are given a single Ok to answer with before the delete.
            p.program().fake.messages.answers = {MessageBoxes::Answer::Ok};
            p.main().deleteSelected();
        } else {
            saveInEditor(p.program(), QStringLiteral("new password %1").arg(round));
        }
        // Time stops at the list's next paint; the status check after it is untimed.
        waitForPaint(p.main().list().viewport());
        state.SetIterationTime(secondsBetween(from, ProgramRun::Clock::now()));
        // Each command must end with a status mentioning "saved", or the run ends.
        if (!p.program().status().contains(QLatin1String("saved")))
            qFatal("not saved: %s", qPrintable(p.program().status()));
    }
}

void WriteFloor(benchmark::State& state, int count)
{
    UnlockedProgram p(count);
    // The bytes are the unlocked program's own file, written by the floor under another name in
    // the same folder.
    const QByteArray bytes = p.fileBytes();
    for (auto _ : state) {
        const ProgramRun::Clock::time_point from = ProgramRun::Clock::now();
        writeFloor(p.folder(), bytes);
        state.SetIterationTime(secondsBetween(from, ProgramRun::Clock::now()));
    }
}

void Sort(benchmark::State& state, int count, int column)
{
    UnlockedProgram p(count);
    // core sums the sort alone, run on the same entries without the window, and is reported as a
    // per-iteration mean beside the clicked sort's time.
    double core = 0;
    for (auto _ : state) {
        {
            const ProgramRun::Clock::time_point t0 = ProgramRun::Clock::now();
            EntrySort sort;
            sort.change({true, column, Qt::AscendingOrder}, p.program().ctx->vault.entries().count());
            benchmark::DoNotOptimize(sort.sortedOrder(p.program().ctx->vault.entries()).size());
            core += secondsBetween(t0, ProgramRun::Clock::now());
        }
        const ProgramRun::Clock::time_point from = ProgramRun::Clock::now();
        p.main().list().header()->sectionClicked(column);
        waitForPaint(p.main().list().viewport());
        state.SetIterationTime(secondsBetween(from, ProgramRun::Clock::now()));
    }
    state.counters["core"] = benchmark::Counter(core / double(state.iterations()));
}

// One keystroke in the find box over the whole list: the first letter typed, every row looked at.
void FindKeystroke(benchmark::State& state, int count)
{
    UnlockedProgram p(count);
    p.main().findRequested();
    ProgramRun::settle();
    QLineEdit* box = p.program().program->windows.find->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    // Six letters, cycled one per round, so consecutive rounds search for different letters.
    const char keys[] = "eaxqzo";
    int round = 0;
    double core = 0;
    std::vector<int> rows;
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing and settling are untimed, so each timed keystroke types one letter into an
        // empty box.
        box->clear();
        ProgramRun::settle();
        const char key = keys[round++ % (sizeof keys - 1)];
        {
            const ProgramRun::Clock::time_point t0 = ProgramRun::Clock::now();
            // The search alone over the vault's entries, timed apart into core; rows is reused
            // across rounds.
            const EntrySearch search{QString(QLatin1Char(key))};
            search.rowsIn(p.program().ctx->vault.entries(), rows);
            benchmark::DoNotOptimize(rows.size());
            core += secondsBetween(t0, ProgramRun::Clock::now());
        }
        state.ResumeTiming();
        const ProgramRun::Clock::time_point from = ProgramRun::Clock::now();
        QTest::keyClick(box, key);
        waitForPaint(p.main().list().viewport());
        state.SetIterationTime(secondsBetween(from, ProgramRun::Clock::now()));
    }
    state.counters["core"] = benchmark::Counter(core / double(state.iterations()));
}

void registerCases()
{
    // Every case uses manual time, a fixed iteration count by size and milliseconds; its name ends
    // in the entry count, as in "unlock, later/100000".
    const auto add = [](const std::string& name, int count, auto&& body) {
        benchmark::RegisterBenchmark((name + "/" + std::to_string(count)).c_str(), body)
            ->UseManualTime()
            ->Iterations(iterationsFor(count))
            ->Unit(benchmark::kMillisecond);
    };
    for (const int n : kSizes) {
        add("show rows floor", n, [n](benchmark::State& s) { ShowRowsFloor(s, n); });
        add("unlock, later", n, [n](benchmark::State& s) { UnlockLater(s, n); });
        add("unlock, first on a machine", n, [n](benchmark::State& s) { UnlockFirst(s, n); });
        add("unlock, file replaced by a sync", n, [n](benchmark::State& s) { UnlockReplaced(s, n); });
        add("load both files floor", n, [n](benchmark::State& s) { LoadBothFloor(s, n); });
        add("unlock, copy with 1 changed", n, [n](benchmark::State& s) { UnlockWithCopy(s, n, 1); });
        // n / 100 changes: 1,000 for 100,000 entries.
        add("unlock, copy with 1% changed", n, [n](benchmark::State& s) { UnlockWithCopy(s, n, n / 100); });
        add("write floor", n, [n](benchmark::State& s) { WriteFloor(s, n); });
        for (const char* command : {"delete", "add", "edit"})
            add(std::string(command) + " + save", n,
                [n, command](benchmark::State& s) { Command(s, n, QString::fromLatin1(command)); });
        // Column 0 is username, 1 password and 2 location.
        for (const auto& [column, name] : {std::pair{0, "username"}, {1, "password"}, {2, "location"}})
            add(std::string("sort ") + name, n, [n, column](benchmark::State& s) { Sort(s, n, column); });
        add("find, one keystroke", n, [n](benchmark::State& s) { FindKeystroke(s, n); });
    }
}

// ---- Memory ----

long residentKiB()
{
    // Reads the VmRSS line of /proc/self/status, in KiB; -1 when the file or the line is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // "VmRSS:   12345 kB" loses its first six characters and is trimmed to "12345 kB", and the
    // part before the space gives 12345.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int printMemory(const QString& how, const QString& file)
{
    // --memory copies the file into a case folder and unlocks it in the program; the other flag
    // shows it through the floor only. Either prints one number.
    if (how == QLatin1String("--memory")) {
        CaseFolder folder;
        if (!QFile::copy(file, folder.dataFile()))
            qFatal("cannot copy %s", qPrintable(file));
        ProgramRun run(folder.path());
        run.unlock(kMaster);
        ProgramRun::settle();
        std::printf("%ld\n", residentKiB());
    } else {
        ShownRowsFloor floor(file);
        std::printf("%ld\n", residentKiB());
    }
    return 0;
}

// The table of the README: each case beside its floor.
void printSummary(const std::map<std::string, double>& times)
{
    // A missing case reads as -1 and shows as "-"; 120 ms against a 60 ms floor shows as "120 / 60
    // ms (2.00x)".
    const auto at = [&](const std::string& name, int n) {
        const auto it = times.find(name + "/" + std::to_string(n));
        return it == times.end() ? -1.0 : it->second;
    };
    const auto cell = [&](const std::string& name, const std::string& floor, int n) {
        const double t = at(name, n);
        const double f = floor.empty() ? -1.0 : at(floor, n);
        if (t < 0)
            return std::string("-");
        char text[96];
        // Only a positive floor time is divided by; an empty or missing floor shows the case time
        // alone.
        if (f > 0)
            std::snprintf(text, sizeof text, "%.0f / %.0f ms (%.2fx)", t, f, t / f);
        else
            std::snprintf(text, sizeof text, "%.0f ms", t);
        return std::string(text);
    };
    // Copy cases are set beside a later unlock rather than the rows floor.
    const std::pair<std::string, std::string> rows[] = {
        {"unlock, later", "show rows floor"},
        {"unlock, first on a machine", "show rows floor"},
        {"unlock, file replaced by a sync", "show rows floor"},
        {"unlock, copy with 1 changed", "unlock, later"},
        {"unlock, copy with 1% changed", "unlock, later"},
        {"delete + save", "write floor"},
        {"add + save", "write floor"},
        {"edit + save", "write floor"},
        {"sort username", ""},
        {"sort password", ""},
        {"sort location", ""},
        {"find, one keystroke", ""},
    };
    std::printf("\n| case | floor | 100,000 | 1,000,000 |\n|---|---|---|---|\n");
    for (const auto& [name, floor] : rows)
        std::printf("| %s | %s | %s | %s |\n", name.c_str(), floor.empty() ? "-" : floor.c_str(),
                    cell(name, floor, 100000).c_str(), cell(name, floor, 1000000).c_str());
}

// Keeps each case's mean time, in milliseconds, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name().substr(0, run.benchmark_name().find("/iterations"))] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Sorted as in a person's locale: the collation most people's lists have.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The memory flags exit after their one number, before any case is registered.
    if (argc == 3 && (QByteArray(argv[1]) == "--memory" || QByteArray(argv[1]) == "--memory-floor"))
        return printMemory(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    // --make-file COUNT PATH writes a file of COUNT entries with the default seed and exits; a
    // count that is not a number becomes 0.
    if (argc == 4 && QByteArray(argv[1]) == "--make-file") {
        writeFile(QString::fromLocal8Bit(argv[3]), fileOf(makeEntries(QByteArray(argv[2]).toInt())));
        return 0;
    }
    registerCases();
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The summary comes after all cases, from the means the reporter kept.
    printSummary(reporter.times);
    benchmark::Shutdown();
    return 0;
}
