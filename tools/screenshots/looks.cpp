// Grabs, for a person to look at, the log's windows and boxes that a change
// to them should be seen in: Append to Log, Edit entry, the log window
// empty and with its focus frame, the headers' and reading boxes' tooltips
// (drawn over their window), the Delete entry / Restore / Clear Log
// questions, the print preview and its Paper choice, the Save as PDF box
// and the trend window with a range chosen and zoomed.
//   tidewell_looks <output folder> [--dark]
// Run it on the offscreen platform; QT_SCALE_FACTOR=2 gives the 2x look,
// --dark a dark palette as desktops give it. Its log lives in a scratch
// folder, so a user's own log is never read or changed.
#include "ShotParts.h"

#include "ui/logmodule/LogController.h"
#include "ui/logmodule/LogModulePlugin.h"
#include "ui/logmodule/LogTableModel.h"
#include "ui/logmodule/TrendWindow.h"
#include "ui/logmodule/frmLog.h"
#include "ui/main/frmMain.h"
#include "ui/shared/AppStyle.h"

#include "core/Module1.h"
#include "log/TestLog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

using namespace tw::shots;

namespace {

QDir g_folder;
bool g_ok = true;

void keep(QWidget *widget, const char *name)
{
    g_ok &= save(widget, g_folder, name);
}

// Fusion's dark palette, as dark desktop themes set it.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53), base(35, 35, 35), light(240, 240, 240), muted(127, 127, 127);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, light);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
    dark.setColor(QPalette::ToolTipText, light);
    dark.setColor(QPalette::PlaceholderText, muted);
    dark.setColor(QPalette::Text, light);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, light);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(42, 130, 218));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, light);
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Shadow, QColor(10, 10, 10));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, muted);
    return dark;
}

// Runs `action`; each modal window it opens is handed, once drawn, to the
// next of `steps`, which looks at it and answers it. Returns when every
// step has run (or after ten seconds).
void whileModal(const std::function<void()> &action, std::deque<std::function<void(QWidget *)>> steps)
{
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&steps] {
        QWidget *modal = QApplication::activeModalWidget();
        // A progress box goes by itself.
        if (!modal || !modal->isVisible() || modal->property("tw_seen").toBool() || steps.empty()
            || qobject_cast<QProgressDialog *>(modal))
            return;
        modal->setProperty("tw_seen", true);
        auto step = std::move(steps.front());
        steps.pop_front();
        // From a timer of its own, so a step may run a nested loop of its own.
        QTimer::singleShot(400, modal, [modal, step] { step(modal); });
    });
    poll.start();
    action();
    QElapsedTimer waited;
    waited.start();
    while ((!steps.empty() || QApplication::activeModalWidget()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!steps.empty())
        std::fprintf(stderr, "%zu modal windows never came\n", steps.size());
}

std::function<void(QWidget *)> grabAndClose(const char *name, const std::function<void(QWidget *)> &also = {})
{
    return [name, also](QWidget *modal) {
        keep(modal, name);
        if (also)
            also(modal);
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The question's Cancel, or the box's OK: nothing is changed.
            box->done(QMessageBox::Cancel);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    };
}

// Presses the file dialog's Save or Open button, on `path` when it names
// one; `chosen` learns the file it was.
std::function<void(QWidget *)> answerFile(const QString &path, QString *chosen = nullptr)
{
    return [path, chosen](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        settle(300);   // its folder is read meanwhile, which sets the name afresh
        if (!path.isEmpty()) {
            dialog->selectFile(path);
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(path);
        }
        if (chosen)
            *chosen = dialog->selectedFiles().value(0);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        for (auto which : {QDialogButtonBox::Save, QDialogButtonBox::Open})
            if (QPushButton *button = buttons ? buttons->button(which) : nullptr; button && button->isEnabled()) {
                button->click();
                return;
            }
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

std::function<void(QWidget *)> acknowledge()
{
    return [](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->done(QMessageBox::Ok);
        }
    };
}

// The tooltip `widget` shows at `at` (its own coordinates), drawn over the
// window it belongs to, and saved as `name`.
void keepTooltip(QWidget *widget, QPoint at, const char *name)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    settle(200);
    QWidget *tip = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    if (!tip) {
        std::fprintf(stderr, "no tooltip for %s\n", name);
        g_ok = false;
        return;
    }
    QWidget *window = widget->window();
    const QPixmap under = window->grab();
    const QPixmap over = tip->grab();
    const QPoint offset = tip->pos() - window->mapToGlobal(QPoint(0, 0));
    const QRect both = QRect(QPoint(0, 0), window->size()).united(QRect(offset, tip->size()));
    QPixmap canvas(both.size() * under.devicePixelRatio());
    canvas.setDevicePixelRatio(under.devicePixelRatio());
    canvas.fill(Qt::gray);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(-both.topLeft(), under);
        painter.drawPixmap(offset - both.topLeft(), over);
    }
    QToolTip::hideText();
    const QString path = g_folder.filePath(QString::fromLatin1(name));
    g_ok &= canvas.save(path);
    std::printf("%s\n", qPrintable(path));
}

void keepTooltip(QWidget *widget, const char *name)
{
    keepTooltip(widget, widget->rect().center(), name);
}

template <typename T = QWidget>
T *child(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no %s\n", name);
        std::exit(1);
    }
    return found;
}

void lookAtTabs(tw::ui::frmMain &window)
{
    QTabWidget *tabs = window.tabs();
    tabs->setCurrentIndex(0);
    settle();
    keepTooltip(child(&window, "txtShallow(1)"), "tab-tip-shallow.png");
    tabs->setCurrentIndex(1);
    settle();
    keepTooltip(child(&window, "txtTemp"), "tab-tip-temp.png");
    keepTooltip(child(&window, "txtpH(2)"), "tab-tip-ph.png");
    tabs->setCurrentIndex(3);
    settle();
    keepTooltip(child(&window, "txtStb"), "tab-tip-stabilizer.png");
}

void lookAtAppend(tw::ui::frmMain &window)
{
    window.tabs()->setCurrentIndex(1);
    type(&window, "txtpH(2)", "7.5");
    type(&window, "txtTemp", "80");
    type(&window, "txtTotAlk", "110");
    type(&window, "txtCalHd", "350");
    whileModal([&] { press(&window, "cmdAppender"); },
               {grabAndClose("append.png", [](QWidget *dialog) {
                   keepTooltip(child(dialog, "txtTemp"), "append-tip-temp.png");
                   keepTooltip(child(dialog, "txtSI"), "append-tip-si.png");
               })});
}

void lookAtEmptyLog(tw::ui::frmMain &window)
{
    tw::ui::frmLog *log = openLog(window);
    keep(log, "log-empty.png");
    log->close();
    settle();
}

void lookAtLog(tw::ui::frmMain &window)
{
    tw::ui::frmLog *log = openLog(window);
    auto *list = child<QTableView>(log, "lvLog");
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(log->model()->index(1, 0));
    keep(log, "log-focus.png");
    QHeaderView *header = list->horizontalHeader();
    const int ch = 3;
    keepTooltip(header->viewport(),
                QPoint(header->sectionViewportPosition(ch) + header->sectionSize(ch) / 2, header->height() / 2),
                "log-tip-header.png");

    whileModal([&] { child<QAction>(log, "actEditEntry")->trigger(); },
               {grabAndClose("edit-entry.png", [](QWidget *dialog) {
                   keepTooltip(child(dialog, "txtTemp"), "edit-entry-tip-temp.png");
               })});
    whileModal([&] { child<QAction>(log, "actDeleteEntry")->trigger(); }, {grabAndClose("ask-delete.png")});

    QString backup;   // under the scratch home, as the dialog offers it
    whileModal([&] { child<QAction>(log, "actBackUp")->trigger(); }, {answerFile({}, &backup), acknowledge()});
    whileModal([&] { child<QAction>(log, "actRestore")->trigger(); },
               {answerFile(backup), grabAndClose("ask-restore.png")});
    whileModal([&] { child<QAction>(&window, "mnuClearLog")->trigger(); }, {grabAndClose("ask-clear.png")});

    whileModal([&] { child<QPushButton>(log, "cmdPrint")->click(); },
               {[](QWidget *preview) {
                    keep(preview, "preview.png");
                    auto *paper = child<QComboBox>(preview, "cmbPaper");
                    paper->showPopup();
                    settle();
                    keep(paper->view()->window(), "preview-paper.png");
                    paper->hidePopup();
                    QTimer::singleShot(0, preview, [preview] {
                        child<QPushButton>(preview, "cmdSavePdf")->click();
                        qobject_cast<QDialog *>(preview)->reject();
                    });
                },
                answerFile({}), grabAndClose("pdf-saved.png")});

    log->findChild<QAction *>(QStringLiteral("actShowTrends"))->trigger();
    tw::ui::TrendWindow *trends = tw::ui::controllerOf(window.logCommands())->trendWindow().window();
    if (!trends)
        std::exit(1);
    keep(trends, "trends.png");
    child<QPushButton>(trends, "cmdThisSeason")->click();
    settle();
    keep(trends, "trends-range.png");
    child<QPushButton>(trends, "cmdZoomIn")->click();
    child<QPushButton>(trends, "cmdZoomIn")->click();
    keep(trends, "trends-zoom.png");
    keepTooltip(child(trends, "cmdZoomIn"), "trends-tip-zoom.png");
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    useScratchFolders(scratch);

    QApplication app(argc, argv);
    tw::ui::applyAppStyle(app);
    const bool dark = argc == 3 && qstrcmp(argv[2], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s <output folder> [--dark]\n", argv[0]);
        return 2;
    }
    if (dark)
        QApplication::setPalette(darkPalette());
    g_folder.setPath(QString::fromLocal8Bit(argv[1]));
    if (!g_folder.mkpath(QStringLiteral(".")))
        return 1;

    tw::Module1 module;
    tw::ui::frmMain window(module);
    window.show();
    lookAtTabs(window);
    lookAtAppend(window);
    lookAtEmptyLog(window);
    if (!appendSampleTests())
        return 1;
    lookAtLog(window);
    return g_ok ? 0 : 1;
}
