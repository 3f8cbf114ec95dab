// tw_crash: records Tidewell's commands and checks every crash state drawn
// from each trace (CrashStates.h for the persistence model, CrashCheck.h
// for what must hold).
//   tw_crash run [--states N] [--seed S] [--only a,b] [--skip RULES]
//                [--expect-faults] [--save DIR] [--work DIR]
//       records each command in a process of its own (the recorder
//       preloaded), then checks up to N distinct states of each; with
//       --skip, the recorder leaves out the syncs the rules name (see
//       Recorder.cpp), and --expect-faults passes only if every command run
//       shows a fault. --save keeps the first failing state of each fault.
//       With --after-confirmed, the states checked are those of every cut
//       after the command was confirmed (StateBuilder::drawAfter).
//   tw_crash fixture DIR...
//       checks a kept state (state/, expect.json, a file "confirmed" when the
//       cut came after the command was confirmed, a file "live-pid" when its
//       working names are to carry a live pid); passes when it holds.
//   tw_crash calls COMMAND   prints the recorded calls of one command
//   tw_crash record COMMAND ROOT TRACE    (the recording process itself)
#include "Commands.h"
#include "CrashCheck.h"
#include "CrashStates.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <memory>
#include <set>

using namespace tw::crash;

namespace {

// The settings from the command line. An empty only means every command, and an empty work means
// the system's temporary folder. With afterConfirmed, states and seed have no effect, because
// drawAfter takes neither.
struct Options {
    int states = 40;
    std::uint64_t seed = 1;
    QStringList only;
    QString skip;
    bool expectFaults = false;
    QString save;
    QString work;
    bool quiet = false;
    bool afterConfirmed = false;
};

// Reads the time of the last start, in seconds since 1970, from the number after the word btime in
// /proc/stat. Returns 0 if that line is not found. The callers use it to date files as older than
// the restart.
std::int64_t bootTime()
{
    std::ifstream in("/proc/stat");
    std::string word;
    while (in >> word)
        if (word == "btime") {
            std::int64_t t = 0;
            in >> t;
            return t;
        }
    return 0;
}

// Copies a folder with all that is below it. Hidden entries are asked for because the program's
// working names begin with a dot, and a state without them would be a different state. QFile::copy
// does not overwrite, so the target should be new or emptied; the first failure ends the copying
// and leaves what was copied so far.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir dir(from);
    for (const QFileInfo &f : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + f.fileName();
        if (f.isDir() ? !copyTree(f.filePath(), target) : !QFile::copy(f.filePath(), target))
            return false;
    }
    return true;
}

// After a restart the number in a working name (".<name>.new-<pid>-<n>")
// may be that of any live process, the next Tidewell's own among them.
void giveWorkingNamesPid(const QString &dir, qint64 pid)
{
    // The two groups keep everything but the pid. With pid 4567, ".pool.sqlite.new-123-1" becomes
    // ".pool.sqlite.new-4567-1". Files with any other form of name are left as they are.
    static const QRegularExpression working(QStringLiteral("^(\\..*\\.new-)[0-9]+(-.*)$"));
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QRegularExpressionMatch m = working.match(f.fileName());
        if (m.hasMatch())
            QFile::rename(f.filePath(), f.path() + QLatin1Char('/') + m.captured(1) + QString::number(pid) + m.captured(2));
    }
}

// The result of one recording. The other fields are complete only when error is empty, though the
// trace may already be filled when a later check fails, which printCalls makes use of. confirmedAt
// is the place of the mark among the trace's ops, or -1.
struct Recorded {
    Trace trace;
    Expectation expect;
    int confirmedAt = -1;
    QString error;
};

// Starts this same program again in record mode, because a preloaded library takes effect only
// when a process starts. The checks then go from the child's exit to the trace, its calls, the
// mark and the expectation, and the first one that fails sets error and ends them.
Recorded recordInChild(const CommandInfo &cmd, const QString &dir, const Options &opt)
{
    Recorded out;
    const QString root = dir + QStringLiteral("/root");
    const QString trace = dir + QStringLiteral("/trace.bin");
    QDir().mkpath(root);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TW_CRASH_RECORDER));
    env.insert(QStringLiteral("TW_CRASH_SKIP"), opt.skip);
    // With its home inside the root, the child's data folder falls within the recorded tree. The
    // runtime folder lies beside the root, so what is put there is no part of the states.
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The sanitizer runtime need not come first: the recorder only passes calls on.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    QDir().mkpath(dir + QStringLiteral("/runtime"));
    // The runtime folder must belong to its user alone; Qt complains about one that others may
    // enter.
    QFile::setPermissions(dir + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("record"), QLatin1String(cmd.name), root, trace});
    // A child that crashes, exits with anything but 0 or takes longer than 120 seconds gives no
    // usable trace. What it wrote to stderr becomes part of the error.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        out.error = QStringLiteral("the recording failed: %1").arg(QString::fromLocal8Bit(child.readAllStandardError()).trimmed());
        return out;
    }
    if (const std::string e = out.trace.read(QFile::encodeName(trace).toStdString()); !e.empty()) {
        out.error = QString::fromStdString(e);
        return out;
    }
    // One such call spoils the whole trace: the states are built from the recorded ops alone, so
    // they would lack its effect and the verdicts on them would mean nothing.
    for (const Op &op : out.trace.ops)
        if (op.kind == Rec::Unsupported) {
            out.error = QStringLiteral("the trace holds a call the model does not cover: %1").arg(QString::fromStdString(op.data));
            return out;
        }
    out.confirmedAt = out.trace.markAt("confirmed");
    if (out.confirmedAt < 0) {
        out.error = QStringLiteral("the command was never confirmed");
        return out;
    }
    // The child writes the expectation under this name, which main() forms in the same way from
    // the trace's path. The two must be changed together.
    QFile expect(trace + QStringLiteral(".expect.json"));
    if (!expect.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("no expectation written");
        return out;
    }
    out.expect = Expectation::fromJson(QJsonDocument::fromJson(expect.readAll()).object());
    return out;
}

// What runOne found for one command. failing counts states while faults lists distinct faults, so
// the two can differ: three states with the same fault give 3 and one entry, and a single state
// with two faults gives 1 and two entries.
struct Outcome {
    int calls = 0, states = 0, failing = 0, setAside = 0;
    QStringList faults;   // distinct, with the first state showing each
    double seconds = 0;
    QString error;
};

// Keeps a failing state as a fixture candidate.
void saveState(const QString &saveDir, const QString &name, int n, const QString &stateDir,
               const Expectation &e, bool confirmed, bool livePid, const QString &what)
{
    // The folder is laid out as checkFixtures reads it: state/, expect.json and the flag files. An
    // older folder of the same name and number is removed first, so files of two runs do not mix.
    const QString dir = QStringLiteral("%1/%2-%3").arg(saveDir, name).arg(n);
    QDir(dir).removeRecursively();
    copyTree(stateDir, dir + QStringLiteral("/state"));
    QFile expect(dir + QStringLiteral("/expect.json"));
    if (expect.open(QIODevice::WriteOnly))
        expect.write(QJsonDocument(e.toJson()).toJson());
    // Only the existence of these files counts, so they are created and left empty.
    for (const auto &[flag, on] : {std::pair{"confirmed", confirmed}, std::pair{"live-pid", livePid}})
        if (on) {
            QFile f(dir + QLatin1Char('/') + QLatin1String(flag));
            f.open(QIODevice::WriteOnly);
        }
    QFile about(dir + QStringLiteral("/about.txt"));
    if (about.open(QIODevice::WriteOnly))
        about.write(what.toUtf8());
}

// Records the command once, then builds, writes and checks the chosen states one after another in
// the same folder. Failing to record or to write a state ends the run with an error, which is kept
// apart from faults: it says nothing about the command. The temporary folder goes away on return,
// so only states kept with --save remain.
Outcome runOne(const CommandInfo &cmd, const Options &opt)
{
    Outcome out;
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir work(opt.work.isEmpty() ? QDir::tempPath() + QStringLiteral("/tw-crash-XXXXXX")
                                          : opt.work + QStringLiteral("/tw-crash-XXXXXX"));
    const Recorded rec = recordInChild(cmd, work.path(), opt);
    if (!rec.error.isEmpty()) {
        out.error = rec.error;
        return out;
    }
    out.calls = int(rec.trace.ops.size());
    const StateBuilder builder(rec.trace);
    std::vector<Variant> variants;
    if (opt.afterConfirmed) {
        variants = builder.drawAfter(rec.confirmedAt);
    } else {
        variants = builder.draw(opt.states, opt.seed, rec.confirmedAt);
    }
    // One day, 86400 seconds, before the last start. Every file of a state gets this date, so the
    // program sees files left from before the restart and not ones made just now.
    const std::int64_t before = bootTime() - 86400;
    QSet<QString> seenFaults;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const Variant &v = variants[i];
        const FsState state = builder.build(v);
        const QString dir = work.path() + QStringLiteral("/state");
        // The check runs further commands in this folder, and the previous state's files would mix
        // with the next one's, so each state starts from an empty folder.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        std::string error;
        if (!state.writeTo(QFile::encodeName(dir).toStdString(), before, &error)) {
            out.error = QString::fromStdString(error);
            return out;
        }
        // Every other state as if the pid that made its working files were
        // alive again after the restart: this very process.
        const bool livePid = i % 2 == 1;
        if (livePid)
            giveWorkingNamesPid(dir, QCoreApplication::applicationPid());
        // With the mark at place 7, a cut at 8 counts as confirmed and a cut at 7 does not, as the
        // crash then came before the user was told.
        const bool confirmed = v.cut > rec.confirmedAt;
        bool setAside = false;
        const QStringList faults = checkState(dir, rec.expect, confirmed, &setAside);
        ++out.states;
        out.setAside += setAside;
        if (faults.isEmpty())
            continue;
        ++out.failing;
        for (const QString &f : faults) {
            // The same fault in other words (numbers differ) counts once.
            QString key = f;
            // "lost 12 rows" and "lost 9 rows" both become "lost # rows". Only this key is
            // altered; the fault is reported in its first wording, numbers included.
            key.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("#"));
            if (seenFaults.contains(key))
                continue;
            seenFaults.insert(key);
            const QString what = QStringLiteral("%1\n  in the state %2%3%4")
                                     .arg(f, QString::fromStdString(v.describe(rec.trace)),
                                          confirmed ? QStringLiteral(", confirmed") : QString(),
                                          livePid ? QStringLiteral(", working names of a live pid") : QString());
            out.faults << what;
            if (!opt.save.isEmpty()) {
                // The state as checked, before the checker's next command changed it.
                const FsState again = builder.build(v);
                QDir(dir).removeRecursively();
                QDir().mkpath(dir);
                again.writeTo(QFile::encodeName(dir).toStdString(), before, &error);
                // The rebuilt state has its recorded pids again. The live-pid file carries that
                // choice instead, and checkFixtures then puts in the pid of the process that is
                // running at that time.
                saveState(opt.save, QLatin1String(cmd.name), int(out.faults.size()), dir, rec.expect, confirmed,
                          livePid, what);
            }
        }
    }
    out.seconds = double(timer.elapsed()) / 1000;
    return out;
}

// Runs the chosen commands in turn and prints a line for each. An error in one does not stop the
// others but makes the exit code 1 in the end, with or without --expect-faults. Otherwise the code
// is 1 when a command showed a fault, or, with --expect-faults, when one showed none.
int runAll(const Options &opt)
{
    int failed = 0, total = 0, commandsRun = 0, withFaults = 0;
    QElapsedTimer timer;
    timer.start();
    std::printf("seed %llu%s\n", static_cast<unsigned long long>(opt.seed),
                opt.skip.isEmpty() ? "" : qPrintable(QStringLiteral(", syncs left out: ") + opt.skip));
    std::printf("%-22s %6s %7s %8s  %s\n", "command", "calls", "states", "failing", "seconds");
    for (const CommandInfo &cmd : commands()) {
        if (!opt.only.isEmpty() && !opt.only.contains(QLatin1String(cmd.name)))
            continue;
        ++commandsRun;
        const Outcome o = runOne(cmd, opt);
        if (!o.error.isEmpty()) {
            std::printf("%-22s error: %s\n", cmd.name, qPrintable(o.error));
            ++failed;
            continue;
        }
        total += o.states;
        std::printf("%-22s %6d %7d %8d  %.1f%s\n", cmd.name, o.calls, o.states, o.failing, o.seconds,
                    o.setAside ? qPrintable(QStringLiteral("  (%1 set aside)").arg(o.setAside)) : "");
        if (o.failing) {
            ++withFaults;
            // This limits only what is printed: the failing column still counts every failing
            // state.
            for (const QString &f : o.faults.mid(0, opt.quiet ? 1 : 10))
                std::printf("    FAULT %s\n", qPrintable(f));
        }
        std::fflush(stdout);
    }
    std::printf("%d states checked in %.1f s\n", total, double(timer.elapsed()) / 1000);
    if (failed)
        return 1;
    // Here a fault is the wanted result, as when --skip leaves out syncs and the checker should
    // notice. With 5 commands run and faults in 4, it prints that 1 of 5 showed none and returns
    // 1.
    if (opt.expectFaults) {
        std::printf(withFaults == commandsRun ? "every command run showed a fault, as expected\n"
                                              : "MISSED: %d of %d commands showed no fault\n",
                    commandsRun - withFaults, commandsRun);
        return withFaults == commandsRun ? 0 : 1;
    }
    return withFaults ? 1 : 0;
}

int checkFixtures(const QStringList &dirs)
{
    int failed = 0;
    for (const QString &dir : dirs) {
        QFile expect(dir + QStringLiteral("/expect.json"));
        if (!expect.open(QIODevice::ReadOnly)) {
            std::printf("%s: no expect.json\n", qPrintable(dir));
            ++failed;
            continue;
        }
        const Expectation e = Expectation::fromJson(QJsonDocument::fromJson(expect.readAll()).object());
        const bool confirmed = QFile::exists(dir + QStringLiteral("/confirmed"));
        QTemporaryDir work;
        // Every file dated before the restart, as writeTo dates a state.
        const QString state = work.path() + QStringLiteral("/state");
        // The check may change the state, so it works on a copy and the kept fixture stays as it
        // is for the next run.
        copyTree(dir + QStringLiteral("/state"), state);
        const std::int64_t before = bootTime() - 86400;
        QDirIterator it(state, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray path = QFile::encodeName(it.next());
            // Copying gave the files today's date, so both the access and the modification time
            // are set back.
            const timespec times[2] = {{before, 0}, {before, 0}};
            ::utimensat(AT_FDCWD, path.constData(), times, 0);
        }
        // Renaming leaves a file's modification time alone, so this may follow the dating.
        if (QFile::exists(dir + QStringLiteral("/live-pid")))
            giveWorkingNamesPid(state, QCoreApplication::applicationPid());
        const QStringList faults = checkState(state, e, confirmed);
        std::printf("%s: %s\n", qPrintable(QFileInfo(dir).fileName()), faults.isEmpty() ? "holds" : "FAULT");
        for (const QString &f : faults)
            std::printf("    %s\n", qPrintable(f));
        failed += !faults.isEmpty();
    }
    return failed ? 1 : 0;
}

// Lists a command's calls with names in place of the recorder's ids. The names are kept in a map
// that is updated as the calls go by, so each line shows what a file was called at that moment.
int printCalls(const CommandInfo &cmd, const Options &opt)
{
    QTemporaryDir work;
    const Recorded rec = recordInChild(cmd, work.path(), opt);
    // Gives up only when there are no calls to show. A trace with a call the model does not cover,
    // or without the mark, is still listed, as that is when its calls are worth reading.
    if (!rec.error.isEmpty() && rec.trace.ops.empty()) {
        std::printf("%s\n", qPrintable(rec.error));
        return 1;
    }
    std::map<std::uint64_t, std::string> names;
    // What existed before the command is listed first, with a dash in place of a number because it
    // is not a call.
    for (const auto &s : rec.trace.start) {
        names[s.id] = s.path + (s.folder ? "/" : "");
        std::printf("   - %s%s\n", names[s.id].c_str(), s.folder ? "" : (" (" + std::to_string(s.bytes.size()) + " bytes)").c_str());
    }
    for (std::size_t i = 0; i < rec.trace.ops.size(); ++i) {
        const Op &op = rec.trace.ops[i];
        if (op.kind == Rec::Create || op.kind == Rec::MakeFolder)
            names[op.id] = op.path + (op.kind == Rec::MakeFolder ? "/" : "");
        // Indexed by the value of Rec, which starts at 1, hence the empty first text. The order
        // must follow the enum, and a new kind needs its text here too, or the index would run
        // past the end.
        static const char *const kinds[] = {"", "folder", "file", "create", "mkdir", "write", "resize", "sync",
                                            "sync all", "rename", "link", "unlink", "rmdir", "close", "mark",
                                            "UNSUPPORTED", "skipped", "unnamed file", "link file"};
        std::string what = kinds[int(op.kind)];
        switch (op.kind) {
        case Rec::Write:
            what += " " + names[op.id] + " @" + std::to_string(op.offset) + " +" + std::to_string(op.data.size());
            break;
        case Rec::Resize:
            what += " " + names[op.id] + " to " + std::to_string(op.size);
            break;
        case Rec::Sync:
        case Rec::Close:
            what += " " + names[op.id];
            break;
        case Rec::Rename:
        case Rec::Link:
            what += " " + op.path + " -> " + op.to;
            break;
        case Rec::Anonymous:
            // The file has an id but no path yet, so this stands in for the name until LinkFile
            // gives it one.
            names[op.id] = "(unnamed)";
            break;
        case Rec::LinkFile:
            what += " " + names[op.id] + " as " + op.to;
            names[op.id] = op.to;
            break;
        case Rec::Mark:
        case Rec::Unsupported:
        case Rec::Skipped:
            what += " " + op.data.substr(0, 80);
            break;
        default:
            what += " " + op.path;
        }
        // Closes are left out of the list but keep their number, so the printed numbers remain
        // places in trace.ops: with a close at 5, the list goes from 4 to 6.
        if (op.kind != Rec::Close)
            std::printf("%4zu %s\n", i, what.c_str());
        // Later calls on a renamed file name it as it is now called.
        if (op.kind == Rec::Rename)
            for (auto &[id, name] : names)
                if (name == op.path)
                    name = op.to;
    }
    return 0;
}

} // namespace

// One program serves as both the checker and the process being recorded. The record mode is
// handled first and by itself, since the kind of application object depends on the command; the
// other modes share the options parsed below. Exit code 2 stands for a wrong call or a missing
// recorder, 1 for a failure or a fault.
int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("record") && argc == 5) {
        const CommandInfo *cmd = findCommand(QString::fromLocal8Bit(argv[2]));
        if (!cmd)
            return 2;
        // Set before any path is asked for, so that the command's data goes to the test-mode
        // folder. The checking modes set it as well.
        QStandardPaths::setTestModeEnabled(true);
        // Only window commands need a QApplication; the others run without any window system.
        std::unique_ptr<QCoreApplication> app(cmd->windows ? new QApplication(argc, argv)
                                                           : new QCoreApplication(argc, argv));
        Recording rec(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        if (!rec.available()) {
            std::fprintf(stderr, "the recorder is not preloaded\n");
            return 2;
        }
        const QString expect = QString::fromLocal8Bit(argv[4]) + QStringLiteral(".expect.json");
        return cmd->windows ? recordWindowCommand(QLatin1String(cmd->name), QString::fromLocal8Bit(argv[3]), rec, expect)
                            : recordCommand(QLatin1String(cmd->name), QString::fromLocal8Bit(argv[3]), rec, expect);
    }

    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Skips the program's name and the mode.
    const QStringList args = app.arguments().mid(2);
    Options opt;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option with a value takes it from here, and its branch then steps over it so that it
        // is not read as an argument itself.
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--states")) {
            opt.states = next.toInt();
            ++i;
        } else if (a == QLatin1String("--seed")) {
            opt.seed = next.toULongLong();
            ++i;
        } else if (a == QLatin1String("--only")) {
            opt.only = next.split(QLatin1Char(','));
            ++i;
        } else if (a == QLatin1String("--skip")) {
            // The option may be given several times, and its rules are joined with semicolons:
            // --skip a --skip b hands "a;b" to the recorder.
            opt.skip += (opt.skip.isEmpty() ? QString() : QStringLiteral(";")) + next;
            ++i;
        } else if (a == QLatin1String("--save")) {
            opt.save = next;
            ++i;
        } else if (a == QLatin1String("--work")) {
            opt.work = next;
            ++i;
        } else if (a == QLatin1String("--after-confirmed")) {
            opt.afterConfirmed = true;
        } else if (a == QLatin1String("--expect-faults")) {
            opt.expectFaults = true;
            // Faults are expected in every command here, so one of each is enough to print.
            opt.quiet = true;
        } else {
            // Whatever is not an option is kept in order: the fixture folders, or the command for
            // calls.
            rest << a;
        }
    }
    if (mode == QLatin1String("run"))
        return runAll(opt);
    if (mode == QLatin1String("fixture"))
        return checkFixtures(rest);
    if (mode == QLatin1String("calls") && rest.size() == 1 && findCommand(rest[0]))
        return printCalls(*findCommand(rest[0]), opt);
    // Reached for an unknown mode, and also for calls without exactly one known command.
    std::fprintf(stderr, "usage: tw_crash run|fixture DIR...|calls COMMAND [options]\n");
    return 2;
}
