// The test log at size. Each "View Log" sample is a fresh process: from the
// menu choice to the list's first screen of rows painted, with the child's
// peak resident memory; 100,000 entries against 10. Then one append to a
// log of 100,000 against an empty one, as a run of the program does it
// (opening and checking the file first) and once open; and the layout of
// the printed report of 1,000 entries. Everything lives in a scratch
// folder in Qt's test mode, so a user's own log is never read or changed.
#include "ui/shared/AppStyle.h"
#include "ui/log/LogController.h"
#include "ui/log/LogReport.h"
#include "ui/log/LogTableModel.h"
#include "ui/log/frmLog.h"
#include "ui/main/frmMain.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QList<tw::LogEntry> entries(int count)
{
    QList<tw::LogEntry> list;
    list.reserve(count);
    QDateTime when(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        list << tw::LogEntry{0, when.addSecs(qint64(i) * 3600 * 7),
                             {QString::number(7.0 + (i % 17) / 10.0), QString::number(70 + i % 20),
                              QString::number(250 + i % 150), QString::number(80 + i % 60)},
                             QStringLiteral("Weekly test %1, after rain; added 250 g of "
                                            "sodium bicarbonate").arg(i),
                             true};
    }
    return list;
}

// A child: the program with its log of N entries; times View Log.
int viewChild(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    tw::Module1 module;
    tw::ui::frmMain window(module);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
    tw::ui::frmLog *log = window.logController()->window().window();
    auto *list = log->findChild<QTreeView *>(QStringLiteral("lvLog"));
    // Painted once with rows in it: the first screen is up.
    struct PaintSpy : QObject {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } spy;
    list->viewport()->installEventFilter(&spy);
    while (!(spy.painted && list->model()->rowCount() > 0))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%.3f %ld %d\n", ms, peakKiB(), list->model()->rowCount());
    return 0;
}

// A child: one append as a fresh run makes it, then 40 more.
int appendChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tw::TestLog log(QString::fromLocal8Bit(argv[2]));
    QElapsedTimer timer;
    timer.start();
    if (!log.append({"7.5", "80", "350", "110"}, QStringLiteral("first of the run")).ok())
        return 1;
    const double first = timer.nsecsElapsed() / 1e6;
    std::vector<double> steady;
    for (int i = 0; i < 40; ++i) {
        timer.restart();
        if (!log.append({"7.5", "80", "350", "110"}, QStringLiteral("again %1").arg(i)).ok())
            return 1;
        steady.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("%.3f %.3f\n", first, median(steady));
    return 0;
}

QStringList runChild(const QString &self, const QStringList &args, const QString &home)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(self, args);
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(args.join(' ')),
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    return QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
}

QString makeLog(const QString &home, int count)
{
    // Where the child's test mode looks for the log.
    const QString dir = home + QStringLiteral("/.qttest/share/Tidewell/Tidewell");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/tidewell-log.sqlite");
    tw::TestLog log(path);
    if (count == 0) {
        log.append({"7", "7", "7", "7"}, {});
        log.clear();
    } else if (!log.appendAll(entries(count)).ok()) {
        std::fprintf(stderr, "could not fill the log\n");
        std::exit(1);
    }
    return path;
}

void benchView(const QString &self, const QString &small, const QString &large, int rounds)
{
    std::vector<double> smallMs, largeMs;
    std::vector<long> smallKiB, largeKiB;
    runChild(self, {QStringLiteral("--view")}, large);   // warm the file cache
    for (int i = 0; i < rounds; ++i) {
        const QStringList s = runChild(self, {QStringLiteral("--view")}, small);
        const QStringList l = runChild(self, {QStringLiteral("--view")}, large);
        smallMs.push_back(s[0].toDouble());
        smallKiB.push_back(s[1].toLong());
        largeMs.push_back(l[0].toDouble());
        largeKiB.push_back(l[1].toLong());
    }
    const double sMs = median(smallMs), lMs = median(largeMs);
    const long sKiB = median(smallKiB), lKiB = median(largeKiB);
    std::printf("View Log to first screen of rows, median of %d fresh processes each\n", rounds);
    std::printf("  10 entries      : %8.1f ms  %7ld KiB peak\n", sMs, sKiB);
    std::printf("  100,000 entries : %8.1f ms  %7ld KiB peak\n", lMs, lKiB);
    std::printf("  ratio           : %8.3f x time (target <= 1.5), %+.1f MiB peak (target <= 20)\n",
                lMs / sMs, (lKiB - sKiB) / 1024.0);
}

void benchAppend(const QString &self, const QString &scratch, const QString &emptyLog,
                 const QString &largeLog, int rounds)
{
    std::vector<double> emptyFirst, emptySteady, largeFirst, largeSteady;
    const QString copy = scratch + QStringLiteral("/append.sqlite");
    for (int i = 0; i < rounds; ++i) {
        for (const QString &source : {emptyLog, largeLog}) {
            QFile::remove(copy);
            QFile::copy(source, copy);
            const QStringList r = runChild(self, {QStringLiteral("--append"), copy}, scratch);
            (source == emptyLog ? emptyFirst : largeFirst).push_back(r[0].toDouble());
            (source == emptyLog ? emptySteady : largeSteady).push_back(r[1].toDouble());
        }
    }
    std::printf("Append to Log (storage), median of %d processes each\n", rounds);
    std::printf("  first of a run (opens and checks the file): empty %7.2f ms, 100,000 %7.2f ms, "
                "ratio %.2f\n",
                median(emptyFirst), median(largeFirst), median(largeFirst) / median(emptyFirst));
    std::printf("  once open                                 : empty %7.2f ms, 100,000 %7.2f ms, "
                "ratio %.2f (target <= 1.2)\n",
                median(emptySteady), median(largeSteady), median(largeSteady) / median(emptySteady));
}

void benchPrint(const QString &scratch)
{
    const QList<tw::LogEntry> thousand = entries(1000);
    std::vector<double> layoutMs, pdfMs, previewMs;
    int pages = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(scratch + QStringLiteral("/layout.pdf"));
            timer.start();
            tw::ui::LogReport report(printer, tw::ui::listReportSource(thousand, QDateTime::currentDateTime()));
            while (!report.laidOut())
                report.layOutMore(1000);
            pages = report.pageCount();
            layoutMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        {
            QPdfWriter writer(scratch + QStringLiteral("/report.pdf"));
            writer.setResolution(1200);
            timer.restart();
            tw::ui::printLogReport(writer, tw::ui::listReportSource(thousand, QDateTime::currentDateTime()));
            pdfMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        {
            QPrinter printer(QPrinter::HighResolution);
            QPrintPreviewWidget preview(&printer);
            QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter *p) {
                tw::ui::printLogReport(*p, tw::ui::listReportSource(thousand, QDateTime::currentDateTime()));
            });
            timer.restart();
            preview.updatePreview();
            previewMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::printf("Printed report of 1,000 entries (%d pages), median of 5\n", pages);
    std::printf("  layout (wrap and paginate)      : %8.1f ms\n", median(layoutMs));
    std::printf("  laid out and written as PDF     : %8.1f ms\n", median(pdfMs));
    std::printf("  print preview filled (all pages): %8.1f ms\n", median(previewMs));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--view") == 0)
        return viewChild(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--append") == 0)
        return appendChild(argc, argv);

    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir scratch;
    const QString self = QCoreApplication::applicationFilePath();
    const QString smallHome = scratch.filePath(QStringLiteral("small"));
    const QString largeHome = scratch.filePath(QStringLiteral("large"));
    const QString emptyHome = scratch.filePath(QStringLiteral("empty"));
    QElapsedTimer fill;
    fill.start();
    makeLog(smallHome, 10);
    const QString largeLog = makeLog(largeHome, 100000);
    const QString emptyLog = makeLog(emptyHome, 0);
    std::printf("(100,000 entries written in %.1f s, file %.1f MiB)\n", fill.elapsed() / 1000.0,
                QFileInfo(largeLog).size() / 1048576.0);

    benchView(self, smallHome, largeHome, rounds);
    benchAppend(self, scratch.path(), emptyLog, largeLog, rounds);
    benchPrint(scratch.path());
    return 0;
}
