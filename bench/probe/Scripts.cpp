// What the probe does in the program, one script per command the benchmark
// times (TIDEWELL_PROBE_SCRIPT), each from the main window shown and idle.
// Every clock starts at the user's click or key and stops at the paint that
// shows its result (or, where a command shows nothing, when it returns).
// Each figure is recorded in milliseconds, with the peak memory (VmHWM,
// KiB) when its clock started and at the end.
//
//   view      View > View Log, to the list's first screen of rows painted
//   sort      a click on the "Comments" header, to the sorted rows painted
//   pagedown  sorted by comments, from the middle of the list, 20 Page Downs,
//             each painted before the next key
//   ctrlend   Ctrl+End, to the last entry painted current
//   dragend   the scroll bar's thumb dragged to the bottom, to the last row
//             painted; dragmid the same to the middle, to its rows painted
//   append    "Append to Log" on the Chemistry tab, to the comment box
//             painted (click_first: the first log command of the run; then
//             add_first, OK to the box saying it was added); again with the
//             log open (click_open, add_open)
//   edit      the first entry changed in Entry > Edit entry… (OK to the row
//             painted changed), then Entry > Undo (to the row painted back)
//   follow    the log window open and idle for 3 s (cpu: the process's
//             processor time per second, the window looking for other
//             Tidewells' changes); then another program appends to the log
//             (TIDEWELL_PROBE_OTHER, a command line), and the window is
//             activated, to the list painted afresh with the new entry
//   clear     View > Clear Log, its action clicked TIDEWELL_PROBE_READ_MS
//             after the question is painted, to the command's return
//   backup    Log > Back up… to TIDEWELL_PROBE_FILE, from the file dialog's
//             Save to the box saying it was backed up
//   restore   Log > Restore from backup… of TIDEWELL_PROBE_FILE: Open to the
//             question painted, then Restore to the box saying it was restored
//   import    Log > Import… of TIDEWELL_PROBE_FILE, Open to its box painted
//   csv       Log > Export to CSV… to TIDEWELL_PROBE_FILE, Save to its box
//   trends    Log > Show trends…, to every chart painted
//   preview   "Print", to the preview's page 1 painted (ms), and painted
//             with its trend charts (whole; a page 1 shown before they are
//             gathered holds a note in their place)
//   pdf       in the preview, Save as PDF… to TIDEWELL_PROBE_FILE, from Save
//             to the box saying it was saved (progress: when its progress
//             dialog showed, -1 if never)
// (start-up, the script "startup", is the probe's own: see Probe.cpp.)
#include "bench/probe/Probe.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <ctime>
#include <algorithm>
#include <memory>

namespace probe {

namespace {

constexpr int kPageDowns = 20;

Probe &P()
{
    return Probe::instance();
}

// The clock of one figure, and the memory when it started.
struct Clock {
    long long startNs = 0;
    long startKiB = 0;
    void start()
    {
        startKiB = peakKiB();
        startNs = nowNs();
    }
    void stop(const std::string &name, long long ns) const
    {
        P().record(name, msBetween(startNs, ns));
        P().record(name + "_kib0", double(startKiB));
        P().record(name + "_kib", double(peakKiB()));
    }
};

QAbstractItemView *logList()
{
    auto *list = qobject_cast<QAbstractItemView *>(Probe::widget(QStringLiteral("lvLog")));
    if (!list)
        P().fail(QStringLiteral("the log list is not shown"));
    return list;
}

bool isViewportOf(QWidget *w, const QString &name)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(w ? w->parentWidget() : nullptr);
    return area && area->viewport() == w && area->objectName() == name;
}

bool rowShown(QAbstractItemView *list, const QModelIndex &index)
{
    if (!index.isValid() || !index.data().isValid())
        return false;
    const QRect r = list->visualRect(index);
    return r.isValid() && list->viewport()->rect().intersects(r);
}

bool topRowShown(QAbstractItemView *list)
{
    return list->model()->rowCount() > 0 && rowShown(list, list->indexAt(QPoint(2, 2)));
}

bool lastRowShown(QAbstractItemView *list)
{
    const int last = list->model()->rowCount() - 1;
    return last >= 0 && rowShown(list, list->model()->index(last, 0));
}

// A paint of the log list's rows after which `done` holds.
Probe::Match listPainted(std::function<bool(QAbstractItemView *)> done)
{
    return [done](QWidget *w) {
        if (!isViewportOf(w, QStringLiteral("lvLog")))
            return false;
        auto *list = static_cast<QAbstractItemView *>(w->parentWidget());
        return done(list);
    };
}

int commentColumn(QAbstractItemView *list)
{
    for (int c = 0; c < list->model()->columnCount(); ++c)
        if (list->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Comments"))
            return c;
    P().fail(QStringLiteral("the list has no Comments column"));
}

QString currentComment(QAbstractItemView *list)
{
    const QModelIndex current = list->currentIndex();
    return list->model()->index(current.row(), commentColumn(list)).data().toString();
}

// View > View Log; `then` once its first screen of rows is painted.
void openLog(std::function<void(long long ns)> then)
{
    P().step("view log");
    P().whenPainted(listPainted(topRowShown), [then](QWidget *, long long ns) { then(ns); });
    Probe::action(QStringLiteral("mnuViewLog"))->trigger();
}

void afterOpenLog(std::function<void()> then)
{
    openLog([then](long long) { P().settle(then); });
}

QAbstractButton *okOf(QWidget *dialog)
{
    auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
    QAbstractButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (!ok)
        P().fail(QStringLiteral("the dialog has no OK button"));
    return ok;
}

void view()
{
    auto clock = std::make_shared<Clock>();
    clock->start();
    openLog([clock](long long ns) {
        clock->stop("ms", ns);
        P().finish();
    });
}

void clickHeader(QAbstractItemView *list, int column)
{
    QHeaderView *header = qobject_cast<QTableView *>(list)->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    Probe::click(header->viewport(), at);
}

bool sortedBy(QAbstractItemView *list, int column)
{
    return qobject_cast<QTableView *>(list)->horizontalHeader()->sortIndicatorSection() == column
        && topRowShown(list);
}

void sort()
{
    afterOpenLog([] {
        QAbstractItemView *list = logList();
        const int column = commentColumn(list);
        auto clock = std::make_shared<Clock>();
        P().step("sort");
        P().whenPainted(listPainted([column](QAbstractItemView *l) { return sortedBy(l, column); }),
                        [clock](QWidget *, long long ns) {
                            clock->stop("ms", ns);
                            P().finish();
                        });
        clock->start();
        clickHeader(list, column);
    });
}

// Page Down until `left` is 0, each page painted before the next key; a
// key that moves nothing (the end reached) needs no paint.
void pageDown(std::shared_ptr<Clock> clock, int left)
{
    QAbstractItemView *list = logList();
    if (left == 0) {
        clock->stop("ms", nowNs());
        P().finish();
    }
    const int before = list->currentIndex().row();
    P().whenPainted(listPainted([before](QAbstractItemView *l) {
                        return l->currentIndex().row() > before && rowShown(l, l->currentIndex()) && topRowShown(l);
                    }),
                    [clock, left](QWidget *, long long) { pageDown(clock, left - 1); });
    Probe::key(list, Qt::Key_PageDown);
    if (list->currentIndex().row() == before)
        P().fail(QStringLiteral("Page Down did not move: the list is too short for the figure"));
}

void pagedown()
{
    afterOpenLog([] {
        QAbstractItemView *list = logList();
        const int column = commentColumn(list);
        P().whenPainted(listPainted([column](QAbstractItemView *l) { return sortedBy(l, column); }),
                        [](QWidget *, long long) {
                            P().settle([] {
                                QAbstractItemView *list = logList();
                                QScrollBar *bar = list->verticalScrollBar();
                                bar->setValue(bar->maximum() / 2);
                                P().settle([] {
                                    // The row at the top made current, as a click on it does.
                                    QAbstractItemView *list = logList();
                                    const QRect top = list->visualRect(list->indexAt(QPoint(2, 2)));
                                    Probe::click(list->viewport(), top.center());
                                    P().settle([] {
                                        auto clock = std::make_shared<Clock>();
                                        P().step("page down");
                                        clock->start();
                                        pageDown(clock, kPageDowns);
                                    });
                                });
                            });
                        });
        clickHeader(list, column);
    });
}

void ctrlend()
{
    afterOpenLog([] {
        QAbstractItemView *list = logList();
        auto clock = std::make_shared<Clock>();
        P().step("ctrl+end");
        P().whenPainted(listPainted([](QAbstractItemView *l) {
                            return l->currentIndex().row() == l->model()->rowCount() - 1 && lastRowShown(l);
                        }),
                        [clock](QWidget *, long long ns) {
                            clock->stop("ms", ns);
                            P().finish();
                        });
        clock->start();
        Probe::key(list, Qt::Key_End, Qt::ControlModifier);
    });
}

struct ScrollBarStyle : QScrollBar {
    using QScrollBar::initStyleOption;
};

// The thumb taken with the mouse and let go with its middle at `fraction`
// of the groove (1: the bottom).
void drag(double fraction, bool toEnd)
{
    afterOpenLog([fraction, toEnd] {
        QAbstractItemView *list = logList();
        QScrollBar *bar = list->verticalScrollBar();
        QStyleOptionSlider option;
        static_cast<ScrollBarStyle *>(bar)->initStyleOption(&option);
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        const int span = groove.height() - thumb.height();
        const QPoint from = thumb.center();
        const QPoint to(from.x(), groove.top() + thumb.height() / 2 + int(span * fraction + 0.5) + (toEnd ? 10 : 0));
        auto clock = std::make_shared<Clock>();
        const int before = bar->value();
        P().step("drag");
        // The view may paint inside the move itself, as it scrolls.
        P().whenPainted(listPainted([toEnd, before](QAbstractItemView *l) {
                            return l->verticalScrollBar()->value() != before
                                && (toEnd ? lastRowShown(l) : topRowShown(l));
                        }),
                        [clock](QWidget *, long long ns) {
                            clock->stop("ms", ns);
                            P().finish();
                        });
        clock->start();
        Probe::mouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Probe::mouse(bar, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Probe::mouse(bar, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        if (bar->value() == before) {   // a log that fits the list: nothing to scroll
            clock->stop("ms", nowNs());
            P().finish();
        }
    });
}

void typeInto(QWidget *box, const QString &text)
{
    Probe::key(box, Qt::Key_A, Qt::ControlModifier);   // what was there is replaced
    Probe::type(box, text);
}

bool commentBoxOf(QWidget *w, const char *dialog)
{
    return isViewportOf(w, QStringLiteral("txtComment")) && w->window()->objectName() == QLatin1String(dialog);
}

// "Append to Log", the comment typed and OK; `name` the figures' prefix.
void appendOnce(const std::string &name, std::function<void()> then)
{
    auto opened = std::make_shared<Clock>();
    P().step("append");
    P().whenPainted([](QWidget *w) { return commentBoxOf(w, "logCommentDialog"); },
                    [opened, name, then](QWidget *viewport, long long ns) {
                        opened->stop("click_" + name, ns);
                        QWidget *dialog = viewport->window();
                        Probe::type(viewport->parentWidget(), QStringLiteral("Test of the run, ") + QString::fromStdString(name));
                        auto added = std::make_shared<Clock>();
                        P().whenBoxPainted(QStringLiteral("was added to the log"),
                                           [added, name, then](QWidget *box, long long ns) {
                                               added->stop("add_" + name, ns);
                                               P().after(0, [box, then] {
                                                   Probe::answerBox(box, QMessageBox::Ok);
                                                   P().settle(then);
                                               });
                                           });
                        added->start();
                        Probe::click(okOf(dialog));
                    });
    opened->start();
    Probe::click(Probe::widget(QStringLiteral("cmdAppender")));
}

void append()
{
    auto *tabs = qobject_cast<QTabWidget *>(Probe::widget(QStringLiteral("SSTab1")));
    if (!tabs)
        P().fail(QStringLiteral("no tabs"));
    Probe::click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
    P().settle([] {
        const std::pair<const char *, const char *> readings[] = {
            {"txtpH(2)", "7.5"}, {"txtTemp", "80"}, {"txtTotAlk", "110"}, {"txtCalHd", "350"}};
        for (const auto &[name, text] : readings)
            typeInto(Probe::widget(QString::fromLatin1(name)), QString::fromLatin1(text));
        P().settle([] { appendOnce("first", [] { appendOnce("open", [] { P().finish(); }); }); });
    });
}

void edit()
{
    afterOpenLog([] {
        QAbstractItemView *list = logList();
        Probe::click(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
        P().settle([] {
            const QString before = currentComment(logList());
            auto opened = std::make_shared<Clock>();
            P().step("edit entry");
            P().whenPainted([](QWidget *w) { return commentBoxOf(w, "logEntryDialog"); },
                            [opened, before](QWidget *viewport, long long ns) {
                                opened->stop("open", ns);
                                QWidget *dialog = viewport->window();
                                auto *ph = dialog->findChild<QLineEdit *>(QStringLiteral("txtpH"));
                                if (!ph)
                                    P().fail(QStringLiteral("the entry dialog has no pH box"));
                                typeInto(ph, ph->text() == QLatin1String("7.6") ? QStringLiteral("7.7")
                                                                                : QStringLiteral("7.6"));
                                QWidget *comment = viewport->parentWidget();
                                Probe::key(comment, Qt::Key_End, Qt::ControlModifier);
                                Probe::type(comment, QStringLiteral(" (edited)"));
                                auto edited = std::make_shared<Clock>();
                                P().whenPainted(listPainted([](QAbstractItemView *l) {
                                                    return currentComment(l).endsWith(QLatin1String(" (edited)"));
                                                }),
                                                [edited, before](QWidget *, long long ns) {
                                                    edited->stop("edit", ns);
                                                    P().settle([before] {
                                                        auto undone = std::make_shared<Clock>();
                                                        P().step("undo");
                                                        P().whenPainted(listPainted([before](QAbstractItemView *l) {
                                                                            return currentComment(l) == before;
                                                                        }),
                                                                        [undone](QWidget *, long long ns) {
                                                                            undone->stop("undo", ns);
                                                                            P().finish();
                                                                        });
                                                        undone->start();
                                                        Probe::action(QStringLiteral("actUndo"))->trigger();
                                                    });
                                                });
                                edited->start();
                                Probe::click(okOf(dialog));
                            });
            opened->start();
            Probe::action(QStringLiteral("actEditEntry"))->trigger();
        });
    });
}

void follow()
{
    afterOpenLog([] {
        timespec cpu0{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        const long long wall0 = nowNs();
        P().step("idle");
        P().after(3000, [cpu0, wall0] {
            timespec cpu1{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
            const double cpuMs = double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
            P().record("cpu", cpuMs / (double(nowNs() - wall0) / 1e9));
            P().step("another program appends");
            QStringList other = QProcess::splitCommand(Probe::setting("TIDEWELL_PROBE_OTHER"));
            if (other.isEmpty() || QProcess::execute(other.takeFirst(), other) != 0)
                P().fail(QStringLiteral("the other program did not append"));
            QAbstractItemView *list = logList();
            const int before = list->model()->rowCount();
            auto clock = std::make_shared<Clock>();
            P().whenPainted(listPainted([before](QAbstractItemView *l) {
                                return l->model()->rowCount() == before + 1 && topRowShown(l);
                            }),
                            [clock](QWidget *, long long ns) {
                                clock->stop("shown", ns);
                                P().finish();
                            });
            P().step("window activated");
            clock->start();
            // As the window system tells a window the user came back to it.
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(list->window(), &activate);
        });
    });
}

void clear()
{
    const int readMs = Probe::setting("TIDEWELL_PROBE_READ_MS").toInt();
    auto clock = std::make_shared<Clock>();
    P().whenBoxPainted(QStringLiteral("The test log will be emptied"), [clock, readMs](QWidget *box, long long) {
        P().step("question");
        P().after(readMs, [clock, box] {
            clock->start();
            Probe::confirm(box);
        });
    });
    P().step("clear log");
    // Clear Log runs to its end inside the menu choice: the question, the
    // copy and the clear; it shows nothing when all went well.
    Probe::action(QStringLiteral("mnuClearLog"))->trigger();
    if (!clock->startNs)
        P().fail(QStringLiteral("Clear Log returned without its question"));
    clock->stop("ms", nowNs());
    P().finish();
}

// A command of the log window's menu whose file dialog is answered with
// TIDEWELL_PROBE_FILE, timed from its accept button to a box saying `done`.
void fileCommand(const char *actionName, const char *dialogName, const char *done)
{
    afterOpenLog([=] {
        auto clock = std::make_shared<Clock>();
        P().answerFileDialog(QString::fromLatin1(dialogName), Probe::setting("TIDEWELL_PROBE_FILE"),
                             [clock](long long) { clock->start(); });
        P().whenBoxPainted(QString::fromUtf8(done), [clock](QWidget *, long long ns) {
            clock->stop("ms", ns);
            P().finish();
        });
        P().step(actionName);
        Probe::action(QString::fromLatin1(actionName))->trigger();
    });
}

void restore()
{
    afterOpenLog([] {
        auto asked = std::make_shared<Clock>();
        P().answerFileDialog(QStringLiteral("dlgRestoreLog"), Probe::setting("TIDEWELL_PROBE_FILE"),
                             [asked](long long) { asked->start(); });
        P().whenBoxPainted(QStringLiteral("Replace the test log with this backup?"), [asked](QWidget *box, long long ns) {
            asked->stop("question", ns);
            auto restored = std::make_shared<Clock>();
            P().whenBoxPainted(QStringLiteral("The log was restored from"), [restored](QWidget *, long long ns) {
                restored->stop("restore", ns);
                P().finish();
            });
            P().step("restore");
            restored->start();
            Probe::confirm(box);
        });
        P().step("actRestore");
        Probe::action(QStringLiteral("actRestore"))->trigger();
    });
}

void trends()
{
    afterOpenLog([] {
        auto clock = std::make_shared<Clock>();
        auto painted = std::make_shared<QSet<QWidget *>>();
        // Every chart of the window painted at least once (a log too short
        // for charts: the sentence saying so).
        P().whenPainted(
            [painted](QWidget *w) {
                if (w->window()->objectName() != QLatin1String("frmTrends"))
                    return false;
                if (w->objectName() == QLatin1String("lblTrendsEmpty"))
                    return true;
                auto *area = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
                if (!area || area->viewport() != w || !area->objectName().startsWith(QLatin1String("chart")))
                    return false;
                painted->insert(w);
                qsizetype charts = 0;
                for (auto *other : w->window()->findChildren<QAbstractScrollArea *>())
                    charts += other->objectName().startsWith(QLatin1String("chart"));
                return painted->size() >= charts;
            },
            [clock, painted](QWidget *, long long ns) {
                clock->stop("ms", ns);
                P().record("charts", double(painted->size()));
                P().finish();
            });
        P().step("show trends");
        clock->start();
        Probe::action(QStringLiteral("actShowTrends"))->trigger();
    });
}

bool pagePainted(QWidget *w)
{
    auto *page = qobject_cast<QLabel *>(w);
    return page && page->objectName() == QLatin1String("previewPage") && !page->pixmap().isNull();
}

// The trend charts drawn on the page: their lines and bands are the only
// colour on it (its text and rules are black and grey), where a page shown
// before they are gathered holds a note in their place.
bool chartsDrawn(QWidget *page)
{
    const QImage image = static_cast<QLabel *>(page)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 64)
                return true;
        }
    }
    return false;
}

// Page 1 first painted (ms), and painted with its charts (whole).
void preview()
{
    afterOpenLog([] {
        auto clock = std::make_shared<Clock>();
        auto firstDone = std::make_shared<bool>(false), wholeDone = std::make_shared<bool>(false);
        const auto done = [clock, firstDone, wholeDone](bool &which, const char *name, long long ns) {
            clock->stop(name, ns);
            which = true;
            if (*firstDone && *wholeDone)
                P().finish();
        };
        P().whenPainted(pagePainted, [done, firstDone](QWidget *, long long ns) { done(*firstDone, "ms", ns); });
        P().whenPainted([](QWidget *w) { return pagePainted(w) && chartsDrawn(w); },
                        [done, wholeDone](QWidget *, long long ns) { done(*wholeDone, "whole", ns); });
        P().step("print preview");
        clock->start();
        Probe::click(Probe::widget(QStringLiteral("cmdPrint")));
    });
}

void pdf()
{
    afterOpenLog([] {
        P().whenPainted(pagePainted, [](QWidget *page, long long) {
            auto clock = std::make_shared<Clock>();
            auto progressNs = std::make_shared<long long>(0);
            const QString target = Probe::setting("TIDEWELL_PROBE_FILE");
            P().answerFileDialog(QStringLiteral("dlgSavePdf"), target, [clock](long long) {
                P().step("writing the PDF");
                clock->start();
            });
            P().whenShown([](QWidget *w) { return w->objectName() == QLatin1String("dlgReportProgress"); },
                          [progressNs](QWidget *) { *progressNs = nowNs(); });
            P().whenBoxPainted(QStringLiteral("The report was saved as a PDF file"),
                               [clock, progressNs, target](QWidget *, long long ns) {
                                   if (QFileInfo(target).size() <= 0)
                                       P().fail(QStringLiteral("the box says saved, but there is no PDF"));
                                   clock->stop("ms", ns);
                                   P().record("progress", *progressNs ? msBetween(clock->startNs, *progressNs) : -1);
                                   P().finish();
                               });
            Probe::click(page->window()->findChild<QPushButton *>(QStringLiteral("cmdSavePdf")));
        });
        P().step("print preview");
        Probe::click(Probe::widget(QStringLiteral("cmdPrint")));
    });
}

} // namespace

void runScript(Probe &, const QString &script)
{
    const std::map<QString, std::function<void()>> scripts{
        {QStringLiteral("view"), view},
        {QStringLiteral("sort"), sort},
        {QStringLiteral("pagedown"), pagedown},
        {QStringLiteral("ctrlend"), ctrlend},
        {QStringLiteral("dragend"), [] { drag(1.0, true); }},
        {QStringLiteral("dragmid"), [] { drag(0.5, false); }},
        {QStringLiteral("append"), append},
        {QStringLiteral("edit"), edit},
        {QStringLiteral("follow"), follow},
        {QStringLiteral("clear"), clear},
        {QStringLiteral("backup"), [] { fileCommand("actBackUp", "dlgBackUpLog", "The log was backed up"); }},
        {QStringLiteral("restore"), restore},
        {QStringLiteral("import"), [] { fileCommand("actImport", "dlgImportLog", "Imported from"); }},
        {QStringLiteral("csv"), [] { fileCommand("actExportCsv", "dlgExportCsv", " exported to "); }},
        {QStringLiteral("trends"), trends},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("pdf"), pdf},
    };
    const auto found = scripts.find(script);
    if (found == scripts.end())
        P().fail(QStringLiteral("no script ") + script);
    found->second();
}

} // namespace probe
