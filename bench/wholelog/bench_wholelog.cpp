// The whole-log features on logs of 10, 10,000, 100,000 and 1,000,000
// entries, through the real windows: the main window, View Log, then
// "Show trends…" until every chart is painted (also on a log of 1,000,000
// whose tests all differ, the worst case for the index chart); "Print" until
// the preview's page 1 is painted, and until the preview knows every page;
// the same for the tests of the log's last week, chosen in the preview;
// the preview's "Save as PDF…"; and "Export to CSV…" until its save dialog
// shows, then until the file is written. Each
// sample is a fresh process; sizes take turns, and medians are quoted with
// the peak memory the operation added (VmHWM after less VmHWM before).
// Everything lives in a scratch folder in Qt's test mode.
//
//   bench_wholelog [rounds [op,op… [other]]]
// runs only the operations named (trends, preview, csv, pdf); with `other`,
// another build of this benchmark (the code before a change), its runs take
// turns with this one's on the same logs, and both medians are given.
#include "bench/BenchParts.h"

#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/ReportPreview.h"
#include "ui/logmodule/TrendChartView.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"
#include "ui/shared/AppStyle.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QDateEdit>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// A log of this many entries whose tests all differ: the worst case for the
// index chart, which works each distinct test out once.
constexpr int kDistinct = -1000000;

// Ten-minute steps: a million tests span some nineteen years. Readings as
// people type them, a few thousand distinct sets in all, or all different.
QList<tw::LogEntry> entries(int from, int count, bool distinct)
{
    QList<tw::LogEntry> list;
    list.reserve(count);
    const QDateTime first(QDate(2006, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = from; i < from + count; ++i)
        list << tw::LogEntry{0, first.addSecs(qint64(i) * 600),
                             distinct ? tw::LogReadings{QString::number(7.0 + (i % 1000) / 1000.0),
                                                        QString::number(60 + (i / 1000) % 1000 / 20.0),
                                                        QString::number(250 + i % 150), QString::number(80 + i % 60)}
                                      : tw::LogReadings{QString::number(7.0 + (i % 17) / 10.0), QString::number(70 + i % 20),
                                                        QString::number(250 + i % 150), QString::number(80 + i % 60)},
                             QStringLiteral("Weekly test %1, after rain; added 250 g of sodium bicarbonate").arg(i),
                             true};
    return list;
}

void waitFor(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A child: the program, its log window open; then one operation.
int child(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    const QString op = QString::fromLatin1(argv[2]);
    const QString out = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QFile::remove(out);   // no question whether to replace it
    tw::Module1 module;
    tw::ui::frmMain window(module);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QApplication::processEvents();
    window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
    tw::ui::LogController *controller = tw::ui::controllerOf(window.logCommands());
    tw::ui::frmLog *log = controller->window().window();
    waitFor([&] { return log->isVisible(); });
    settle.restart();
    while (settle.elapsed() < 200)
        QApplication::processEvents();

    const long before = peakKiB();
    QElapsedTimer timer;
    double ms = 0, ms2 = 0;
    if (op == QLatin1String("trends")) {
        timer.start();
        log->findChild<QAction *>(QStringLiteral("actShowTrends"))->trigger();
        tw::ui::TrendWindow *trends = controller->trendWindow().window();
        // Every chart painted, each at least once.
        struct PaintSpy : QObject {
            QSet<QObject *> painted;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    painted.insert(o);
                return false;
            }
        } spy;
        for (tw::ui::TrendChartView *view : trends->charts())
            view->viewport()->installEventFilter(&spy);
        const qsizetype charts = trends->charts().size();
        waitFor([&] { return spy.painted.size() >= charts; });
        ms = timer.nsecsElapsed() / 1e6;
        for (tw::ui::TrendChartView *view : trends->charts())
            view->viewport()->removeEventFilter(&spy);
    } else if (op == QLatin1String("preview") || op == QLatin1String("pdf") || op == QLatin1String("week")) {
        whenModal([&](QWidget *w) {
            auto *preview = qobject_cast<tw::ui::ReportPreview *>(w);
            if (!preview)
                return false;
            ms = timer.nsecsElapsed() / 1e6;   // page 1 is painted before the dialog shows
            if (op == QLatin1String("week")) {
                // The last seven days of the log, then "Tests from": page 1
                // of those is painted before the click returns.
                QTimer::singleShot(0, preview, [preview, &ms, &ms2, &timer] {
                    auto *first = preview->findChild<QDateEdit *>(QStringLiteral("dteFirstDay"));
                    auto *last = preview->findChild<QDateEdit *>(QStringLiteral("dteLastDay"));
                    first->setDate(last->date().addDays(-6));
                    timer.restart();
                    preview->findChild<QRadioButton *>(QStringLiteral("optSomeDays"))->click();
                    ms = timer.nsecsElapsed() / 1e6;
                    waitFor([preview] { return preview->report().laidOut(); });
                    ms2 = timer.nsecsElapsed() / 1e6;
                    if (!preview->report().entries())
                        std::fprintf(stderr, "the week holds no tests\n");
                    preview->reject();
                });
                return true;
            }
            if (op == QLatin1String("preview")) {
                // Then until the preview has laid out every page, as the
                // user turns to the last one.
                QTimer::singleShot(0, preview, [preview, &ms2, &timer] {
                    waitFor([preview] { return preview->report().laidOut(); });
                    ms2 = timer.nsecsElapsed() / 1e6;
                    preview->reject();
                });
                return true;
            }
            whenModal([&](QWidget *d) {
                auto *files = qobject_cast<QFileDialog *>(d);
                if (!files)
                    return false;
                files->selectFile(out);
                timer.restart();
                QMetaObject::invokeMethod(files, "accept");
                return true;
            });
            QTimer::singleShot(0, preview, [preview, &ms2, &timer] {
                preview->findChild<QPushButton *>(QStringLiteral("cmdSavePdf"))->click();
                ms2 = timer.nsecsElapsed() / 1e6;
                preview->reject();
            });
            return true;
        });
        timer.start();
        log->findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
    } else if (op == QLatin1String("csv")) {
        whenModal([&](QWidget *w) {
            auto *files = qobject_cast<QFileDialog *>(w);
            if (!files)
                return false;
            ms = timer.nsecsElapsed() / 1e6;
            files->selectFile(out);
            whenModal([&](QWidget *b) {
                auto *box = qobject_cast<QMessageBox *>(b);
                if (!box)
                    return false;
                ms2 = timer.nsecsElapsed() / 1e6;
                box->accept();
                return true;
            });
            timer.restart();
            QMetaObject::invokeMethod(files, "accept");
            return true;
        });
        timer.start();
        log->findChild<QAction *>(QStringLiteral("actExportCsv"))->trigger();
        waitFor([&] { return ms2 > 0; });
    }
    std::printf("%.3f %.3f %ld %ld\n", ms, ms2, before, peakKiB());
    return 0;
}

struct Sample {
    double ms = 0, ms2 = 0;
    double addedMiB = 0;
};

Sample runChild(const QString &self, const QString &home, const QString &op, const QString &out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(self, {QStringLiteral("--child"), op, out});
    if (!p.waitForFinished(1200000) || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(op), p.readAllStandardError().constData());
        std::exit(1);
    }
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    return {f.value(0).toDouble(), f.value(1).toDouble(), (f.value(3).toLong() - f.value(2).toLong()) / 1024.0};
}

// The log of `size` entries (kDistinct: a million all different).
QString makeHome(const QString &scratch, int size)
{
    const QString home = scratch + QStringLiteral("/home-%1").arg(size);
    const QString dir = home + QStringLiteral("/.qttest/share/Tidewell/Tidewell");
    QDir().mkpath(dir);
    tw::TestLog log(dir + QStringLiteral("/tidewell-log.sqlite"));
    const int count = std::abs(size);
    for (int from = 0; from < count; from += 100000)
        if (!log.appendAll(entries(from, std::min(100000, count - from), size == kDistinct)).ok()) {
            std::fprintf(stderr, "could not fill the log\n");
            std::exit(1);
        }
    return home;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    // bench_wholelog --make <count> <home>: a log to look at by hand.
    if (argc > 3 && qstrcmp(argv[1], "--make") == 0) {
        makeHome(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // bench_wholelog [rounds [op,op…]]: only the operations named.
    const QStringList only = argc > 2 ? QString::fromLatin1(argv[2]).split(QLatin1Char(',')) : QStringList();
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir scratch;
    const QString self = QCoreApplication::applicationFilePath();
    const std::vector<int> sizes = {10, 10000, 100000, 1000000};
    // The file each written run makes, with the suffix its dialog would add.
    auto outFor = [&scratch](const char *op) {
        return scratch.filePath(QStringLiteral("out.%1").arg(qstrcmp(op, "pdf") == 0 ? "pdf" : "csv"));
    };

    struct Op {
        const char *name;
        std::vector<int> sizes;
    };
    // The PDF of a million entries is some 25,000 pages: the targets stop
    // at 100,000.
    std::vector<Op> ops;
    for (const Op &op : std::vector<Op>{{"trends", {10, 10000, 100000, 1000000, kDistinct}}, {"preview", sizes}, {"week", sizes}, {"csv", sizes}, {"pdf", {10, 10000, 100000}}})
        if (only.isEmpty() || only.contains(QLatin1String(op.name)))
            ops.push_back(op);
    std::map<int, QString> homes;
    for (const Op &op : ops)
        for (int n : op.sizes)
            if (!homes.count(n))
                homes[n] = makeHome(scratch.path(), n);
    std::map<std::pair<std::string, int>, std::vector<Sample>> samples, otherSamples;
    for (const Op &op : ops)
        for (int n : op.sizes)
            runChild(self, homes[n], QString::fromLatin1(op.name), outFor(op.name));   // warm the file cache
    for (int r = 0; r < rounds; ++r)
        for (const Op &op : ops)
            for (int n : op.sizes) {
                auto runOther = [&] {
                    if (!other.isEmpty())
                        otherSamples[{op.name, n}].push_back(
                            runChild(other, homes[n], QString::fromLatin1(op.name), outFor(op.name)));
                };
                // Which goes first changes every round.
                if (r % 2 == 1)
                    runOther();
                samples[{op.name, n}].push_back(runChild(self, homes[n], QString::fromLatin1(op.name), outFor(op.name)));
                if (r % 2 == 0)
                    runOther();
            }

    auto report = [&](const char *op, const char *what, const char *target, bool second) {
        if (std::none_of(ops.begin(), ops.end(), [op](const Op &o) { return std::string(o.name) == op; }))
            return;
        std::printf("%s, median of %d fresh processes (%s)\n", what, rounds, target);
        for (const Op &o : ops) {
            if (std::string(o.name) != op)
                continue;
            for (int n : o.sizes) {
                std::vector<double> ms, mib;
                for (const Sample &s : samples[{op, n}]) {
                    ms.push_back(second ? s.ms2 : s.ms);
                    mib.push_back(s.addedMiB);
                }
                const double small = median([&] {
                    std::vector<double> v;
                    for (const Sample &s : samples[{op, 10}])
                        v.push_back(second ? s.ms2 : s.ms);
                    return v;
                }());
                std::printf("  %9d entries%s: %9.1f ms  %7.1f MiB added peak  %6.2fx the 10-entry log\n",
                            std::abs(n), n == kDistinct ? " (all tests differ)" : "", median(ms), median(mib),
                            median(ms) / small);
                if (other.isEmpty())
                    continue;
                std::vector<double> otherMs, otherMib;
                for (const Sample &s : otherSamples[{op, n}]) {
                    otherMs.push_back(second ? s.ms2 : s.ms);
                    otherMib.push_back(s.addedMiB);
                }
                std::printf("  %9s    the other: %9.1f ms  %7.1f MiB added peak  %6.2fx this one's time\n", "",
                            median(otherMs), median(otherMib), median(otherMs) / median(ms));
            }
        }
    };
    report("trends", "Show trends, until every chart is painted", "<= 1 s and +150 MiB at 1,000,000; <= 200 ms at 10,000", false);
    report("preview", "Print preview, until page 1 is shown", "<= 1.5 s at 1,000,000", false);
    report("preview", "Print preview, until every page is laid out", "no target; memory flat", true);
    report("week", "The last week chosen in the preview, until its page 1 is shown", "at once at any size", false);
    report("week", "The last week chosen in the preview, until its every page is laid out", "no target", true);
    report("csv", "Export to CSV, until the save dialog shows", "<= 100 ms at any size", false);
    report("csv", "Export to CSV, until the file is written", "<= 4 s and +100 MiB at 1,000,000", true);
    report("pdf", "Save as PDF from the preview, until written", "<= 15 s and +300 MiB at 100,000", true);
    return 0;
}
