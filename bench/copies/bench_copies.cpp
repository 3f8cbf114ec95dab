// Back up, Restore from backup and Clear Log (Yes at once) of a log of
// 1,000,000 entries (or the size given), through the real tidewell
// executable driven by a preloaded probe (CopiesProbe.cpp), beside their
// floors measured on the same file in the same run: sqlite3's .backup for
// Back up and Restore, a cp of the log file and an fsync of the copy for
// Clear Log. Every sample is a fresh process on a fresh copy of the log;
// the commands and their floors take turns, each on all cores and under
// `taskset -c 0,1` in one pass. Medians (of an even count, the mean of the
// middle two), ratios to the floor, and the peak memory a command added.
//   bench_copies [rounds [entries]]
#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// One processor setting. `taskset` holds the words put before the program on the command line,
// empty for all cores; `name` ends each key of the sample maps and fills the "cores" column.
struct Run {
    QString name;      // what the figure is
    QStringList taskset;
};

// Takes its own copy to sort, so the caller's samples keep their order. Five samples give v[2];
// four give the mean of v[1] and v[2].
double median(std::vector<double> v)
{
    // Without this an empty list would read v[0], which does not exist.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Entries numbered `from` to `from + count - 1`. Everything in an entry follows from its number,
// so batches join without overlap and the same size gives the same log each time. Number 20 has
// the readings 7.3, 70, 270 and 100, and is dated 200 minutes after the first.
QList<tw::LogEntry> entries(int from, int count)
{
    QList<tw::LogEntry> list;
    list.reserve(count);
    const QDateTime first(QDate(2006, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = from; i < from + count; ++i)
        list << tw::LogEntry{0, first.addSecs(qint64(i) * 600),
                             tw::LogReadings{QString::number(7.0 + (i % 17) / 10.0), QString::number(70 + i % 20),
                                             QString::number(250 + i % 150), QString::number(80 + i % 60)},
                             QStringLiteral("Weekly test %1, after rain; added 250 g of sodium bicarbonate").arg(i),
                             true};
    return list;
}

// The HOME of each tidewell process, inside the scratch folder. main sets it before the first run,
// as environment() reads it.
QString g_home;

// The caller's environment with the data folder moved under g_home. XDG_DATA_HOME must go, because
// it outranks HOME when Qt looks for the data folder and would lead the program to the user's own
// log. The offscreen platform needs no display.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), g_home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QList<QByteArray> tidewellOnce(const QString &command, const QString &file, const QStringList &taskset);

// One tidewell process running `command` under the probe; its reply line
// (a run that fails to reply is told, and run once more).
QList<QByteArray> tidewell(const QString &command, const QString &file, const QStringList &taskset,
                           const std::function<void()> &again = {})
{
    QList<QByteArray> got = tidewellOnce(command, file, taskset);
    // A good reply starts with the command's own name. An "error …" line or an empty reply does
    // not, and without `again` it goes back to the caller as it is.
    if (got.value(0) == command.toUtf8() || !again)
        return got;
    std::fprintf(stderr, "%s gave \"%s\"; once more\n", qPrintable(command), got.join(' ').constData());
    // The failed run may have changed the log or left an output file, so the caller puts its files
    // back before the second try. That second reply is returned unchecked.
    again();
    return tidewellOnce(command, file, taskset);
}

// Starts the program with the probe preloaded and collects the probe's line through a pipe.
// Returns the line's words; a process that ends without a reply gives one empty word.
QList<QByteArray> tidewellOnce(const QString &command, const QString &file, const QStringList &taskset)
{
    int reply[2];
    if (::pipe(reply) != 0)
        qFatal("pipe");
    QProcess p;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(COPIES_PROBE));
    // The child inherits the write end under the same number, so the number is enough for the
    // probe to find it.
    env.insert(QStringLiteral("TIDEWELL_COPIES_PROBE_FD"), QString::number(reply[1]));
    env.insert(QStringLiteral("TIDEWELL_COPIES_COMMAND"), command);
    env.insert(QStringLiteral("TIDEWELL_COPIES_FILE"), file);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, so the program holds only the write end of the
    // pipe.
    p.setChildProcessModifier([fd = reply[0]] { ::close(fd); });
    QStringList args = taskset;
    args << QStringLiteral(TIDEWELL_PROGRAM);
    // The first word is the program to start: taskset with two cores, tidewell itself when the
    // prefix is empty. This process must then close its own write end, or the read below would
    // never see the end of the pipe.
    p.start(args.takeFirst(), args);
    ::close(reply[1]);
    QByteArray line;
    char buffer[512];
    // Reads until the last write end is closed, by the probe or by the process ending, so a reply
    // longer than the buffer is joined from its pieces.
    for (ssize_t n; (n = ::read(reply[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, n);
    ::close(reply[0]);
    p.waitForFinished(600000);
    return line.trimmed().split(' ');
}

// A command of the floor, from its start to its exit.
double floorMs(const QString &script, const QStringList &taskset)
{
    // The clock covers the start of the shell too. A failing script ends the benchmark, since its
    // time would be no floor to divide by.
    QElapsedTimer t;
    QProcess p;
    QStringList args = taskset;
    args << QStringLiteral("/bin/sh") << QStringLiteral("-c") << script;
    t.start();
    p.start(args.takeFirst(), args);
    p.waitForFinished(600000);
    if (p.exitCode() != 0)
        qFatal("floor failed: %s", qPrintable(script));
    return double(t.nsecsElapsed()) / 1e6;
}

// For paths without a single quote of their own. Inside the double-quoted .backup argument the
// shell leaves these quotes in place, and sqlite3 reads them.
QString quoted(const QString &path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int size = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench_copies-XXXXXX"));
    g_home = scratch.path() + QStringLiteral("/home");
    QDir().mkpath(g_home);
    // The program names its own data folder, which depends on g_home being set above. It may not
    // exist yet, so it is made before a log is copied in.
    const QByteArray where = tidewell(QStringLiteral("where"), {}, {}).value(1);
    const QString data = QFile::decodeName(where);
    QDir().mkpath(data);
    const QString log = data + QStringLiteral("/tidewell-log.sqlite");
    const QString pristine = scratch.path() + QStringLiteral("/pristine.sqlite");
    const QString backup = scratch.path() + QStringLiteral("/backup.sqlite");
    const QString out = scratch.path() + QStringLiteral("/out.sqlite");
    {
        QElapsedTimer made;
        made.start();
        // The log lives in this block so that it is destroyed before its file is measured and
        // copied.
        tw::TestLog making(pristine);
        // Batches of 100,000: a size of 250,000 is written as 100,000, 100,000 and 50,000.
        for (int done = 0; done < size; done += 100000)
            if (!making.appendAll(entries(done, std::min(100000, size - done))).ok())
                qFatal("the log could not be made");
        if (!making.backupTo(backup).ok())
            qFatal("the backup could not be made");
        std::printf("(%d entries written in %.1f s)\n", size, made.elapsed() / 1000.0);
    }
    std::printf("(the log file %.1f MiB)\n", QFileInfo(pristine).size() / 1048576.0);
    // Puts the untouched log back. The folder is emptied first because QFile::copy does not
    // overwrite, and because a journal left by the last run must not sit beside a new database.
    auto freshLog = [&] {
        for (const QString &f : QDir(data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(data + QLatin1Char('/') + f);
        QFile::copy(pristine, log);
    };
    QFile::remove(out);

    const std::vector<Run> runs{{QStringLiteral("all cores"), {}},
                                {QStringLiteral("2 cores"), {QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("0,1")}}};
    // Samples by "figure|setting", such as "Back up|all cores". `kib` has keys only for figures
    // that came with a peak.
    std::map<QString, std::vector<double>> ms, kib;
    for (int round = 0; round < rounds; ++round) {
        for (size_t r = 0; r < runs.size(); ++r) {
            // The setting that goes first changes with the round: all cores first in round 0, two
            // cores first in round 1.
            const Run &run = runs[(r + size_t(round)) % runs.size()];
            auto note = [&](const QString &what, double v, double k = -1) {
                ms[what + QLatin1Char('|') + run.name].push_back(v);
                if (k >= 0)
                    kib[what + QLatin1Char('|') + run.name].push_back(k);
            };
            freshLog();
            QList<QByteArray> got = tidewell(QStringLiteral("backup"), out, run.taskset, [&] {
                freshLog();
                QFile::remove(out);
            });
            if (got.value(0) != "backup")
                qFatal("backup: %s", got.join(' ').constData());
            note(QStringLiteral("Back up"), got.value(1).toDouble(), got.value(2).toDouble());
            // The floor, like the command, must write a new file, so the command's copy is removed
            // first.
            QFile::remove(out);
            note(QStringLiteral("sqlite3 .backup"),
                 floorMs(QStringLiteral("sqlite3 %1 \".backup %2\"").arg(quoted(log), quoted(out)), run.taskset));
            QFile::remove(out);

            freshLog();
            // The reply has four words: the name, the time to the question, the time of the
            // restore, and the added peak. The probe resets the peak at the question, so the
            // memory belongs to the restore alone.
            got = tidewell(QStringLiteral("restore"), backup, run.taskset, freshLog);
            if (got.value(0) != "restore")
                qFatal("restore: %s", got.join(' ').constData());
            note(QStringLiteral("Restore: to the question"), got.value(1).toDouble());
            note(QStringLiteral("Restore: the restore"), got.value(2).toDouble(), got.value(3).toDouble());

            freshLog();
            got = tidewell(QStringLiteral("clear"), {}, run.taskset, freshLog);
            if (got.value(0) != "clear")
                qFatal("clear: %s", got.join(' ').constData());
            note(QStringLiteral("Clear Log, Yes at once"), got.value(1).toDouble(), got.value(2).toDouble());
            // The command has just emptied the log, and the floor has to copy a full one.
            freshLog();
            // `sync` with a file name flushes that file, and `&&` lets a failed cp show in the
            // exit code.
            note(QStringLiteral("cp + fsync"),
                 floorMs(QStringLiteral("cp %1 %2 && sync %2").arg(quoted(log), quoted(out)), run.taskset));
            QFile::remove(out);
        }
        // Progress goes to stderr, which keeps it out of the table on stdout.
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("%d entries, %d rounds, medians; load average %s\n", size, rounds, load.readAll().trimmed().constData());
    std::printf("%-28s %10s %10s %10s %8s %12s\n", "command", "cores", "ms", "floor ms", "ratio", "+peak MiB");
    struct Row {
        const char *command, *floor;
    };
    // Pairs each command with its floor. The texts must match those given to `note` letter for
    // letter, as they form the map keys.
    const Row rows[] = {{"Back up", "sqlite3 .backup"},
                        {"Restore: to the question", "sqlite3 .backup"},
                        {"Restore: the restore", "sqlite3 .backup"},
                        {"Clear Log, Yes at once", "cp + fsync"}};
    for (const Row &row : rows)
        for (const Run &run : runs) {
            const QString key = QLatin1String(row.command) + QLatin1Char('|') + run.name;
            const double t = median(ms[key]);
            const double f = median(ms[QLatin1String(row.floor) + QLatin1Char('|') + run.name]);
            // Looked up with find, so that a figure without a peak, such as the time to the
            // question, prints an empty cell. A command of 900 ms over a floor of 600 ms prints a
            // ratio of 1.50.
            const auto peak = kib.find(key);
            std::printf("%-28s %10s %10.0f %10.0f %8.2f %12s\n", row.command, qPrintable(run.name), t, f, t / f,
                        peak == kib.end() ? "" : qPrintable(QString::number(median(peak->second) / 1024.0, 'f', 1)));
        }
    std::printf("(floors: %s for Back up and Restore, %s for Clear Log)\n", "sqlite3 .backup of the log",
                "cp of the log file and an fsync of the copy");
    return 0;
}
