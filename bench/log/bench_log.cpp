// The test log at size, through the real windows. Logs of 10, 10,000,
// 100,000 and 1,000,000 entries are made once with TestLog::appendAll; every
// sample is a fresh process of the program (frmMain and its log window),
// and the sizes take turns in each round, so a drift of the machine touches
// them alike. Medians, and each size against 10 entries:
//   View Log      the menu choice to the list's first screen of rows painted
//                 (and the process's peak memory)
//   Sort          a click on "Comments" to the sorted first screen painted;
//                 then from the middle, twenty Page Downs to the list painted
//   Ctrl+End      the key to the last entry painted selected; and the scroll
//                 bar dragged to its end, to the last entry painted
//   Clear Log     Yes in the question to the command done (the safety copy
//                 of the log included), Yes clicked at once and after 2 s of
//                 reading (the copy is begun as the question shows); the
//                 file after, once it has given its space back (which it
//                 does after the command, in the background), and when
//   First write   "Append to Log" to the comment dialog shown (the check of
//                 the file on the click path), then appends once open
//   Tally         what the log window and Clear Log's question pay for the
//                 count: TestLog::tally() in a fresh process, the file open
//   Follow        the open window's look for other Tidewells' changes, as
//                 its timer makes it every second, when nothing changed
//                 (median of 200); and when another connection has just
//                 appended, the look to the list shown afresh and painted,
//                 its current entry (in the middle of the order) kept
// TIDEWELL_BENCH_LOG_DIR keeps the logs in a folder of its own and reuses
// them on the next run; TIDEWELL_BENCH_LOG_ONLY=clear,tally (view, sort,
// end, append, follow) runs only the figures named.
// (The print preview, the PDF, the CSV and the trends are bench_wholelog's.)
// Everything lives in a scratch folder in Qt's test mode, so a user's own
// log is never read or changed.
#include "bench/BenchParts.h"

#include "ui/shared/AppStyle.h"
#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogFollower.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

QList<tw::LogEntry> entries(int first, int count)
{
    QList<tw::LogEntry> list;
    list.reserve(count);
    const QDateTime start(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = first; i < first + count; ++i) {
        list << tw::LogEntry{0, start.addSecs(qint64(i) * 600),
                             {QString::number(7.0 + (i % 17) / 10.0), QString::number(70 + i % 20),
                              QString::number(250 + i % 150), QString::number(80 + i % 60)},
                             QStringLiteral("Weekly test %1, after rain; added 250 g of "
                                            "sodium bicarbonate")
                                 .arg((i * 7919) % 1000003),
                             true};
    }
    return list;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The program as the user starts it, with the log window open.
struct Program {
    tw::Module1 module;
    tw::ui::frmMain window{module};
    tw::ui::frmLog *log = nullptr;
    QTableView *list = nullptr;

    Program()
    {
        window.show();
        settle(200);
    }
    double viewLog()
    {
        QElapsedTimer timer;
        timer.start();
        window.findChild<QAction *>(QStringLiteral("mnuViewLog"))->trigger();
        log = tw::ui::controllerOf(window.logCommands())->window().window();
        list = log->findChild<QTableView *>(QStringLiteral("lvLog"));
        return untilPainted(list->viewport(), timer, [this] {
            return list->model()->rowCount() > 0 && list->indexAt(QPoint(2, 2)).isValid();
        });
    }
    int lastRow() const { return list->model()->rowCount() - 1; }
    bool lastRowVisible() const
    {
        const QRect r = list->visualRect(list->model()->index(lastRow(), 0));
        return r.isValid() && list->viewport()->rect().contains(r.center())
            && list->model()->index(lastRow(), 0).data().isValid();
    }
};

int viewChild()
{
    Program p;
    const double ms = p.viewLog();
    std::printf("%.3f %ld\n", ms, peakKiB());
    return 0;
}

int sortChild()
{
    Program p;
    p.viewLog();
    settle(100);
    QHeaderView *header = p.list->horizontalHeader();
    const int column = int(tw::LogColumn::Comment);
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    const qint64 topBefore = p.list->indexAt(QPoint(2, 2)).data(Qt::UserRole + 1).toLongLong();
    QElapsedTimer timer;
    timer.start();
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(header->viewport(), &press);
    QApplication::sendEvent(header->viewport(), &release);
    const double ms = untilPainted(p.list->viewport(), timer, [&] {
        return header->sortIndicatorSection() == column && p.list->indexAt(QPoint(2, 2)).isValid();
    });
    const qint64 topAfter = p.list->indexAt(QPoint(2, 2)).data(Qt::UserRole + 1).toLongLong();
    // From the middle of the sorted list, Page Down twenty times: each new
    // block of rows is read on from the one before it.
    settle(100);
    QScrollBar *bar = p.list->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    p.list->setFocus();
    p.list->setCurrentIndex(p.list->indexAt(QPoint(2, 2)));
    settle(100);
    const int from = p.list->currentIndex().row();
    timer.restart();
    for (int i = 0; i < 20; ++i) {   // each page painted before the next key
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(p.list, &down);
        p.list->viewport()->repaint();
    }
    const double pagesMs = untilPainted(p.list->viewport(), timer, [&] {
        return p.list->currentIndex().row() > from && p.list->indexAt(QPoint(2, 2)).data().isValid();
    });
    std::printf("%.3f %d %.3f\n", ms, int(topAfter != topBefore || p.list->model()->rowCount() < 2),
                pagesMs);
    return 0;
}

int endChild()
{
    Program p;
    p.viewLog();
    settle(100);
    p.list->setFocus();
    QElapsedTimer timer;
    timer.start();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(p.list, &end);
    const double keyMs = untilPainted(p.list->viewport(), timer, [&] {
        return p.list->currentIndex().row() == p.lastRow() && p.lastRowVisible();
    });
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QApplication::sendEvent(p.list, &home);
    settle(100);
    // The thumb pulled to the bottom.
    QScrollBar *bar = p.list->verticalScrollBar();
    timer.restart();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    const double dragMs = untilPainted(p.list->viewport(), timer, [&] { return p.lastRowVisible(); });
    std::printf("%.3f %.3f\n", keyMs, dragMs);
    return 0;
}

// Clear Log clicked `readingMs` after the question shows (the safety copy may
// be made meanwhile), timed from the click.
int clearChild(const QString &path, int readingMs)
{
    Program p;
    QElapsedTimer timer;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        auto *clear = box->findChild<QPushButton *>(QStringLiteral("tidewellAction"));
        if (!clear) {   // not the question: the run failed
            std::fprintf(stderr, "%s\n", qPrintable(box->text()));
            std::exit(1);
        }
        QTimer::singleShot(readingMs, box, [&timer, clear] {
            timer.start();
            clear->click();
        });
        return true;
    });
    whenModal([&](QWidget *modal) {   // any box after the question: the run failed
        if (!timer.isValid() || qobject_cast<QProgressDialog *>(modal))
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            std::fprintf(stderr, "%s\n", qPrintable(box->text()));
        std::exit(1);
    });
    p.window.findChild<QAction *>(QStringLiteral("mnuClearLog"))->trigger();
    while (!timer.isValid() || tw::TestLog(path).count().value != 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    // The space is given back after the command, in the background: the
    // file as it is once it has shrunk below 1 MB (or after 10 s), and when.
    const auto bytesNow = [&] {
        return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    };
    while (bytesNow() >= 1024 * 1024 && timer.elapsed() < ms + 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 2);
    const double smallMs = timer.nsecsElapsed() / 1e6;
    settle(500);   // what it holds once the work after the command is over
    std::printf("%.3f %lld %.3f\n", ms, static_cast<long long>(bytesNow()), smallMs);
    return 0;
}

int tallyChild(const QString &path)
{
    tw::TestLog log(path);
    if (!log.openForReading().ok())
        return 1;
    QElapsedTimer timer;
    timer.start();
    const tw::LogResult<tw::LogTally> tally = log.tally();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!tally.ok())
        return 1;
    std::printf("%.3f %lld\n", ms, static_cast<long long>(tally.value.count));
    return 0;
}

int appendChild()
{
    Program p;
    p.window.tabs()->setCurrentIndex(1);
    const std::pair<const char *, const char *> boxes[] = {
        {"txtpH(2)", "7.5"}, {"txtTemp", "80"}, {"txtTotAlk", "110"}, {"txtCalHd", "350"}};
    for (const auto &[name, text] : boxes)
        p.window.findChild<QLineEdit *>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    QElapsedTimer timer;
    double toDialog = -1;
    // The comment dialog, then the box saying it was added.
    const auto answer = [&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->buttons().first()->click();
            return true;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog || !dialog->findChild<QPlainTextEdit *>())
            return false;
        if (toDialog < 0)
            toDialog = timer.nsecsElapsed() / 1e6;
        dialog->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("first of the run"));
        dialog->accept();
        return true;
    };
    whenModal(answer);
    whenModal([&](QWidget *modal) { return qobject_cast<QMessageBox *>(modal) && answer(modal); });
    timer.start();
    p.window.findChild<QPushButton *>(QStringLiteral("cmdAppender"))->click();
    while (toDialog < 0)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    settle(50);
    tw::TestLog &log = tw::ui::controllerOf(p.window.logCommands())->testLog();
    std::vector<double> steady;
    for (int i = 0; i < 40; ++i) {
        timer.restart();
        if (!log.append({"7.5", "80", "350", "110"}, QStringLiteral("again %1").arg(i)).ok())
            return 1;
        steady.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("%.3f %.3f\n", toDialog, median(steady));
    return 0;
}

int followChild()
{
    Program p;
    p.viewLog();
    p.list->setCurrentIndex(p.list->model()->index(p.lastRow() / 2, 0));
    settle(50);
    tw::ui::LogFollower *follower = p.log->follower();
    QElapsedTimer timer;
    std::vector<double> idle;
    for (int i = 0; i < 200; ++i) {
        timer.restart();
        if (follower->checkNow())
            return 1;   // nothing changed: nothing to show
        idle.push_back(timer.nsecsElapsed() / 1e3);
    }
    const QModelIndex current = p.list->currentIndex();
    const qint64 id = current.data(tw::ui::LogTableModel::EntryIdRole).toLongLong();
    tw::TestLog other(tw::TestLog::defaultPath());
    std::vector<double> shown;
    for (int i = 0; i < 10; ++i) {
        // Taken out again before the next, so the log stays the size named.
        const auto added = other.append({"7.5", "80", "350", "110"}, QStringLiteral("from elsewhere %1").arg(i));
        if (!added.ok() || (i > 0 && !other.remove(other.entry(added.value - 1).value).ok()))
            return 1;
        timer.restart();
        if (!follower->checkNow())
            return 1;
        shown.push_back(untilPainted(p.list->viewport(), timer, [] { return true; }));
        if (p.list->currentIndex().data(tw::ui::LogTableModel::EntryIdRole).toLongLong() != id)
            return 1;   // the current entry was not kept
    }
    const qint64 newest = other.tally().value.newestId;
    if (!other.remove(other.entry(newest).value).ok())
        return 1;
    std::printf("%.3f %.3f\n", median(idle), median(shown));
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
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(args.join(' ')),
                     child.readAllStandardError().constData());
        std::exit(1);
    }
    return QString::fromLatin1(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
}

// Where the child's test mode looks for the log under `home`.
QString logPathIn(const QString &home)
{
    return home + QStringLiteral("/.qttest/share/Tidewell/Tidewell/tidewell-log.sqlite");
}

QString makeLog(const QString &home, int count)
{
    const QString path = logPathIn(home);
    QDir().mkpath(QFileInfo(path).absolutePath());
    tw::LogFile::removeWithJournals(path);
    tw::TestLog log(path);
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, 100000);
        if (!log.appendAll(entries(done, n)).ok()) {
            std::fprintf(stderr, "could not fill the log\n");
            std::exit(1);
        }
        done += n;
    }
    return path;
}

QString sizeName(int n)
{
    return QLocale(QLocale::English).toString(n);
}

struct Sample {
    std::map<int, std::vector<double>> byCount;
};

// `op` in a fresh process for every size in turn, `rounds` times; the
// child's figures, column by column.
std::vector<Sample> interleave(const QString &self, const QString &op, const std::vector<int> &sizes,
                               const std::map<int, QString> &homes, int rounds, int columns)
{
    std::vector<Sample> figures(columns);
    for (int round = 0; round < rounds; ++round) {
        for (int n : sizes) {
            const QStringList out = runChild(self, {op}, homes.at(n));
            for (int c = 0; c < columns; ++c)
                figures[c].byCount[n].push_back(out.value(c).toDouble());
        }
    }
    return figures;
}

Sample scaled(const Sample &s, double factor)
{
    Sample out;
    for (const auto &[n, values] : s.byCount)
        for (double v : values)
            out.byCount[n].push_back(v * factor);
    return out;
}

void report(const char *what, const Sample &s, const std::vector<int> &sizes, const char *unit,
            const char *target)
{
    std::printf("%-44s", what);
    const double base = median(s.byCount.at(sizes.front()));
    for (int n : sizes)
        std::printf(" %10.1f", median(s.byCount.at(n)));
    std::printf("  %s   ratio %s/%s %.2f   %s\n", unit, qPrintable(sizeName(sizes.back())),
                qPrintable(sizeName(sizes.front())), median(s.byCount.at(sizes.back())) / base,
                target);
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray op = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (op.startsWith("--")) {
        QStandardPaths::setTestModeEnabled(true);
        QApplication app(argc, argv);
        tw::ui::applyAppStyle(app);
        if (op == "--view")
            return viewChild();
        if (op == "--sort")
            return sortChild();
        if (op == "--end")
            return endChild();
        if (op == "--clear")
            return clearChild(tw::TestLog::defaultPath(), 0);
        if (op == "--clear-after-reading")
            return clearChild(tw::TestLog::defaultPath(), 2000);
        if (op == "--append")
            return appendChild();
        if (op == "--tally")
            return tallyChild(tw::TestLog::defaultPath());
        if (op == "--follow")
            return followChild();
        return 2;
    }

    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    std::vector<int> sizes{10, 10000, 100000, 1000000};
    if (const QByteArray custom = qgetenv("TIDEWELL_BENCH_LOG_SIZES"); !custom.isEmpty()) {
        sizes.clear();
        for (const QByteArray &n : custom.split(','))
            sizes.push_back(n.toInt());
    }
    QTemporaryDir scratch;
    const QString kept = QString::fromLocal8Bit(qgetenv("TIDEWELL_BENCH_LOG_DIR"));
    const QStringList only = QString::fromLatin1(qgetenv("TIDEWELL_BENCH_LOG_ONLY"))
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto wanted = [&](const char *figure) {
        return only.isEmpty() || only.contains(QLatin1String(figure));
    };
    const QString self = QCoreApplication::applicationFilePath();
    std::map<int, QString> homes;
    for (int n : sizes) {
        QElapsedTimer fill;
        fill.start();
        homes[n] = (kept.isEmpty() ? scratch.path() : kept) + QStringLiteral("/log-%1").arg(n);
        // A kept log is reused while it holds what it was made with.
        const QString path = QFileInfo::exists(logPathIn(homes[n]))
                && tw::TestLog(logPathIn(homes[n])).count().value == n
            ? logPathIn(homes[n])
            : makeLog(homes[n], n);
        std::printf("(%s entries written with appendAll in %.1f s, file %.1f MiB)\n",
                    qPrintable(sizeName(n)), fill.elapsed() / 1000.0,
                    QFileInfo(path).size() / 1048576.0);
        std::fflush(stdout);
    }
    for (int n : sizes)   // warm the file cache as a second look would
        runChild(self, {QStringLiteral("--view")}, homes[n]);

    std::printf("\nMedians of %d fresh processes per size, sizes interleaved\n%-44s", rounds, "");
    for (int n : sizes)
        std::printf(" %10s", qPrintable(sizeName(n)));
    std::printf("\n");
    if (wanted("view")) {
        const auto view = interleave(self, QStringLiteral("--view"), sizes, homes, rounds, 2);
        report("View Log, first screen painted", view[0], sizes, "ms", "flat");
        report("  peak memory of the process", scaled(view[1], 1.0 / 1024), sizes, "MiB", "flat");
        std::fflush(stdout);
    }

    if (wanted("sort")) {
        const auto sorted = interleave(self, QStringLiteral("--sort"), sizes, homes, rounds, 3);
        report("Sort by Comments, first screen painted", sorted[0], sizes, "ms",
               "<= 50 ms at 1,000,000");
        report("  then 20 x Page Down from the middle", sorted[2], sizes, "ms", "flat");
        std::fflush(stdout);
    }

    if (wanted("end")) {
        const auto end = interleave(self, QStringLiteral("--end"), sizes, homes, rounds, 2);
        report("Ctrl+End, last entry painted selected", end[0], sizes, "ms",
               "<= 500 ms at 1,000,000");
        report("Scroll bar dragged to the end, painted", end[1], sizes, "ms",
               "<= 500 ms at 1,000,000");
        std::fflush(stdout);
    }

    if (wanted("append")) {
        const auto append = interleave(self, QStringLiteral("--append"), sizes, homes, rounds, 2);
        report("Append to Log: click to comment dialog", append[0], sizes, "ms",
               "<= 20 ms at 1,000,000");
        report("  append once open (median of 40)", append[1], sizes, "ms", "flat");
        std::fflush(stdout);
    }

    if (wanted("tally")) {
        const auto tally = interleave(self, QStringLiteral("--tally"), sizes, homes, rounds, 1);
        report("The entry count (tally), fresh process", tally[0], sizes, "ms", "flat");
        std::fflush(stdout);
    }

    if (wanted("follow")) {
        const auto follow = interleave(self, QStringLiteral("--follow"), sizes, homes, rounds, 2);
        report("Follow: the timer's look, nothing changed", scaled(follow[0], 1000), sizes, "ns", "flat");
        report("  a change shown, current entry kept", follow[1], sizes, "ms", "<= 100 ms at 1,000,000");
        std::fflush(stdout);
    }

    if (!wanted("clear"))
        return 0;

    // Each Clear empties a copy of the log made for it, in a folder of its
    // own (the safety copies of earlier runs removed), synced first so that
    // no run waits for the last one's writing.
    const QString clearHome = scratch.filePath(QStringLiteral("clear"));
    const auto freshCopy = [&](int n) {
        const QString to = logPathIn(clearHome);
        QDir(QFileInfo(to).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(to).absolutePath());
        for (const char *s : {"", "-wal", "-shm"})
            QFile::copy(logPathIn(homes[n]) + QLatin1String(s), to + QLatin1String(s));
        ::sync();
        return clearHome;
    };
    // Both figures interleaved, a size at a time.
    std::vector<Sample> clear(3), read(3);
    for (int round = 0; round < rounds; ++round) {
        for (int n : sizes) {
            for (auto [op, into] : {std::pair{"--clear", &clear}, std::pair{"--clear-after-reading", &read}}) {
                const QStringList out = runChild(self, {QLatin1String(op)}, freshCopy(n));
                for (int c = 0; c < 3; ++c)
                    (*into)[c].byCount[n].push_back(out.value(c).toDouble());
            }
        }
    }
    report("Clear Log, Yes at once to done", clear[0], sizes, "ms", "<= 1 s at 1,000,000");
    report("  the file afterwards", scaled(clear[1], 1.0 / 1024), sizes, "KiB", "< 1 MB");
    report("  Yes to the file under 1 MB (background)", clear[2], sizes, "ms", "none");
    report("Clear Log, Yes after 2 s of reading, to done", read[0], sizes, "ms", "<= 1 s at 1,000,000");
    report("  the file afterwards", scaled(read[1], 1.0 / 1024), sizes, "KiB", "< 1 MB");
    report("  Yes to the file under 1 MB (background)", read[2], sizes, "ms", "none");
    return 0;
}
