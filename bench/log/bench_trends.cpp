// "Show trends…" at size, through the real windows: each sample is a fresh
// process that opens the log window and times its Show trends… from the
// menu choice to the trend window painted. The logs live in scratch homes in
// Qt's test mode, so a user's own log is never read or changed.
//   bench_trends make <count> [distinct]  the log of <count> entries in
//                                 $HOME (every set of readings different)
//   bench_trends show             one sample on the log in $HOME: "<ms>"
//   bench_trends <folder> [runs]  logs of 10 to 1,000,000 entries (and one
//                                 of 1,000,000 whose tests all differ) under
//                                 <folder>, made once, then [runs] samples
//                                 of each, interleaved, and their medians
#include "bench/BenchParts.h"

#include "ui/log/LogController.h"
#include "ui/log/TrendWindow.h"
#include "ui/log/frmLog.h"
#include "ui/main/frmMain.h"
#include "ui/shared/AppStyle.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Readings as people type them, a few thousand distinct sets in all; or,
// the worst case for the index chart, every set different.
tw::LogEntry entryNumber(qint64 i, bool distinct)
{
    const QDateTime start(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC);
    const tw::LogReadings readings = distinct
        ? tw::LogReadings{QString::number(7.0 + (i % 1000) / 1000.0), QString::number(60 + (i / 1000) % 1000 / 20.0),
                          QString::number(250 + i % 150), QString::number(80 + i % 60)}
        : tw::LogReadings{QString::number(7.0 + (i % 17) / 10.0), QString::number(70 + i % 20),
                          QString::number(250 + i % 150), QString::number(80 + i % 60)};
    return tw::LogEntry{0, start.addSecs(i * 3600 * 7), readings, QStringLiteral("Weekly test %1").arg(i), true};
}

int make(qint64 count, bool distinct)
{
    QStandardPaths::setTestModeEnabled(true);
    tw::TestLog log(tw::TestLog::defaultPath());
    constexpr qint64 kBatch = 50000;
    for (qint64 from = 0; from < count; from += kBatch) {
        QList<tw::LogEntry> batch;
        for (qint64 i = from; i < std::min(count, from + kBatch); ++i)
            batch << entryNumber(i, distinct);
        if (!log.appendAll(batch).ok())
            return 1;
    }
    return 0;
}

int show(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    tw::Module1 module;
    tw::ui::frmMain window(module);
    window.show();
    window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
    tw::ui::frmLog *log = window.logController()->window().window();
    if (!log)
        return 1;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    log->findChild<QAction *>(QStringLiteral("actShowTrends"))->trigger();
    tw::ui::TrendWindow *trends = window.logController()->trendWindow().window();
    if (!trends)
        return 1;
    const double ms = untilPainted(trends, timer, [] { return true; });
    // A log that is not the size asked for measures nothing.
    const auto counted = window.logController()->testLog().count();
    std::printf("%.1f %lld %zu\n", ms, static_cast<long long>(counted.value), trends->charts().size());
    return 0;
}

int runAll(const QString &folder, int runs)
{
    struct Log {
        qint64 entries;
        bool distinct;
        QString name() const { return QString::number(entries) + (distinct ? QStringLiteral("-distinct") : QString()); }
    };
    const std::vector<Log> logs{{10, false}, {10000, false}, {100000, false}, {1000000, false}, {1000000, true}};
    auto run = [](const QString &home, const QStringList &args) -> QStringList {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(600000);
        return QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    };
    auto homeOf = [&](const Log &log) { return folder + QStringLiteral("/home-") + log.name(); };
    for (const Log &log : logs) {
        if (QFileInfo::exists(homeOf(log) + QStringLiteral("/.made")))
            continue;
        QDir().mkpath(homeOf(log));
        QStringList args{QStringLiteral("make"), QString::number(log.entries)};
        if (log.distinct)
            args << QStringLiteral("distinct");
        run(homeOf(log), args);
        QFile(homeOf(log) + QStringLiteral("/.made")).open(QIODevice::WriteOnly);
    }
    // The sizes take turns in each round, so a drift of the machine touches
    // them alike.
    std::map<QString, std::vector<double>> ms;
    for (int r = 0; r < runs; ++r) {
        for (const Log &log : logs) {
            const QStringList sample = run(homeOf(log), {QStringLiteral("show")});
            if (sample.size() < 2 || sample[1].toLongLong() != log.entries) {
                std::fprintf(stderr, "the log of %s did not open whole\n", qPrintable(log.name()));
                return 1;
            }
            ms[log.name()].push_back(sample[0].toDouble());
        }
    }
    for (const Log &log : logs)
        std::printf("Show trends, %-16s entries: median %8.1f ms of %d fresh processes\n",
                    qPrintable(log.name()), median(ms[log.name()]), runs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The program's own data folder (in test mode, under $HOME).
    QCoreApplication::setOrganizationName(QStringLiteral("Tidewell"));
    QCoreApplication::setApplicationName(QStringLiteral("Tidewell"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("make") && argc > 2) {
        QCoreApplication app(argc, argv);
        return make(QString::fromLocal8Bit(argv[2]).toLongLong(),
                    argc > 3 && QByteArray(argv[3]) == "distinct");
    }
    if (mode == QLatin1String("show"))
        return show(argc, argv);
    QCoreApplication app(argc, argv);
    return runAll(mode.isEmpty() ? QDir::tempPath() + QStringLiteral("/tidewell-bench-trends") : mode,
                  argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5);
}
