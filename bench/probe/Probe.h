// The probe preloaded (LD_PRELOAD) into the program the benchmark times, so
// the program runs exactly as its user starts it. It waits for the main
// window's first paint and an idle event loop, then runs the script named
// by TIDEWELL_PROBE_SCRIPT (Scripts.cpp): it finds windows and controls by
// their objectNames, drives them with mouse clicks and keys as a user
// would, and stops each clock at the event the figure is named after — a
// widget's paint finished, a window shown, the event loop idle. It knows
// nothing of the program's classes: only Qt's.
//
// It reports on the file descriptor TIDEWELL_PROBE_FD, one line each:
// "step <name>" as the script goes (so a stuck run says where), then
// "ok <key>=<value> …" or "fail <why>", and the process ends.
#pragma once

#include <QObject>
#include <QPoint>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace probe {

// CLOCK_MONOTONIC, the clock the benchmark's driver reads too.
long long nowNs();
// The process's peak resident memory so far (VmHWM), in KiB.
long peakKiB();
double msBetween(long long fromNs, long long toNs);

class Probe : public QObject {
public:
    using Match = std::function<bool(QWidget *)>;
    using Painted = std::function<void(QWidget *, long long ns)>;

    static Probe &instance();

    // The script's settings from the environment.
    static QString setting(const char *name);

    // Report.
    void step(const char *name);
    void record(const std::string &key, double value);
    [[noreturn]] void finish();
    [[noreturn]] void fail(const QString &why);

    // Once, after a paint of a widget that `match` takes, finished: `then`
    // runs from the event loop with the time the paint ended. `match` is
    // asked after the paint, so what it checks is what was painted.
    void whenPainted(Match match, Painted then);
    // Once, when a window that `match` takes is shown.
    void whenShown(Match match, std::function<void(QWidget *)> then);
    // When the event loop has nothing left to do.
    void whenIdle(std::function<void()> then);
    // Idle, a short rest, idle again: the work a step started is over
    // (background threads included, as far as the loop can tell).
    void settle(std::function<void()> then);
    void after(int ms, std::function<void()> then);

    // Finding: the visible widget and the action of that objectName.
    static QWidget *widget(const QString &name);
    static QAction *action(const QString &name);

    // Input, delivered as the window system delivers it.
    static void click(QWidget *widget, QPoint at = QPoint(-1, -1));
    static void mouse(QWidget *widget, int type, QPoint at, int button, int buttons);
    static void key(QWidget *widget, int key, int modifiers = 0, const QString &text = {});
    static void type(QWidget *widget, const QString &text);

    // A file dialog of that objectName, when it shows: the path typed into
    // its file name box and its accept button clicked; `accepted` runs just
    // before the click, with the time.
    void answerFileDialog(const QString &name, const QString &path, std::function<void(long long ns)> accepted);
    // A message box whose text holds `text`, painted; the box is given.
    void whenBoxPainted(const QString &text, std::function<void(QWidget *box, long long ns)> then);
    // Clicks the box's standard button (QMessageBox::StandardButton).
    static void answerBox(QWidget *box, int standardButton);
    // Clicks the button a question names for its action ("Clear Log",
    // "Restore"), which the program's questions name tidewellAction.
    static void confirm(QWidget *box);

    void startup(int fd);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Probe() = default;
    void mainWindowReady();
    void write(const std::string &line);
    void paintFinished(QWidget *widget);

    struct PaintHook {
        Match match;
        Painted then;
    };
    struct ShowHook {
        Match match;
        std::function<void(QWidget *)> then;
    };
    int m_fd = -1;
    bool m_started = false;
    bool m_inPaint = false;
    long long m_appNs = 0, m_shownNs = 0, m_paintedNs = 0;
    std::vector<PaintHook> m_paintHooks;
    std::vector<ShowHook> m_showHooks;
    std::vector<std::function<void()>> m_idle;
    QList<QPointer<QWidget>> m_expectedBoxes;
    std::string m_results;
};

} // namespace probe
