// The probe's machinery: the clocks, the hooks on paints, shows and the idle
// loop, the input a user gives, and the report (see Probe.h).
#include "bench/probe/Probe.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

// What Qt's own test library uses to mark an event as the window system's:
// a friend of QEvent by this name.
class QSpontaneKeyEvent {
public:
    static void setSpontaneous(QEvent *event) { event->setSpontaneous(); }
};

namespace probe {

void runScript(Probe &probe, const QString &script);   // Scripts.cpp

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double msBetween(long long fromNs, long long toNs)
{
    return double(toNs - fromNs) / 1e6;
}

Probe &Probe::instance()
{
    static Probe *probe = new Probe;   // lives as long as the process
    return *probe;
}

QString Probe::setting(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

void Probe::write(const std::string &line)
{
    const std::string text = line + '\n';
    if (::write(m_fd, text.data(), text.size()) != ssize_t(text.size()))
        std::_Exit(3);
}

void Probe::step(const char *name)
{
    write(std::string("step ") + name);
}

void Probe::record(const std::string &key, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    m_results += ' ' + key + '=' + text;
}

void Probe::finish()
{
    write("ok" + m_results);
    // At once: what the program would do on its way out is not timed, and
    // a nested event loop of a dialog cannot hold the process up.
    std::_Exit(0);
}

void Probe::fail(const QString &why)
{
    write("fail " + why.simplified().toStdString());
    std::_Exit(4);
}

void Probe::startup(int fd)
{
    m_fd = fd;
    m_appNs = nowNs();
    qApp->installEventFilter(this);
}

bool Probe::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Show && widget->isWindow()) {
        if (!m_shownNs)
            m_shownNs = nowNs();
        for (size_t i = 0; i < m_showHooks.size(); ++i) {
            if (!m_showHooks[i].match(widget))
                continue;
            auto then = std::move(m_showHooks[i].then);
            m_showHooks.erase(m_showHooks.begin() + long(i));
            QTimer::singleShot(0, this, [then, target = QPointer<QWidget>(widget)] {
                if (target)
                    then(target);
            });
            break;
        }
        return false;
    }
    if (event->type() != QEvent::Paint || m_inPaint)
        return false;
    if (!m_started) {
        if (widget->isWindow() && !m_paintedNs) {
            m_paintedNs = nowNs();
            whenIdle([this] { mainWindowReady(); });
        }
        return false;
    }
    // The paint delivered here, so its end can be timed; the event goes on
    // through the widget's own filters (a scroll area's viewport has one)
    // as it would have.
    m_inPaint = true;
    QCoreApplication::sendEvent(widget, event);
    m_inPaint = false;
    paintFinished(widget);
    return true;
}

void Probe::paintFinished(QWidget *widget)
{
    const long long ns = nowNs();
    // Every hook this paint satisfies, each once (two figures may end at
    // the same paint).
    bool taken = false;
    for (size_t i = 0; i < m_paintHooks.size();) {
        if (!m_paintHooks[i].match(widget)) {
            ++i;
            continue;
        }
        auto then = std::move(m_paintHooks[i].then);
        m_paintHooks.erase(m_paintHooks.begin() + long(i));
        QTimer::singleShot(0, this, [then, target = QPointer<QWidget>(widget), ns] { then(target, ns); });
        taken = true;
    }
    // Every box a script expects has a hook (and may paint again after
    // it): any other is the program saying something went wrong.
    auto *label = qobject_cast<QLabel *>(widget);
    if (!label || label->objectName() != QLatin1String("qt_msgbox_label"))
        return;
    if (taken)
        m_expectedBoxes.append(widget->window());
    else if (!m_expectedBoxes.contains(label->window()))
        fail(QStringLiteral("unexpected message: ") + label->text());
}

void Probe::whenPainted(Match match, Painted then)
{
    m_paintHooks.push_back({std::move(match), std::move(then)});
}

void Probe::whenShown(Match match, std::function<void(QWidget *)> then)
{
    m_showHooks.push_back({std::move(match), std::move(then)});
}

void Probe::after(int ms, std::function<void()> then)
{
    QTimer::singleShot(ms, this, std::move(then));
}

namespace {
// GLib runs an idle source only when no other source (posted events, due
// timers) has work: the loop is idle. Qt's own dispatcher without GLib
// signals aboutToBlock only when nothing is posted.
int onGlibIdle(void *)
{
    Probe::instance().whenIdle({});   // runs what waits
    return 0;   // the source goes
}
} // namespace

void Probe::whenIdle(std::function<void()> then)
{
    if (!then) {   // the loop is idle now
        auto waiting = std::move(m_idle);
        m_idle.clear();
        for (auto &run : waiting)
            run();
        return;
    }
    m_idle.push_back(std::move(then));
    if (m_idle.size() > 1)
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    using IdleAdd = unsigned (*)(int, int (*)(void *), void *, void (*)(void *));
    static const auto idleAdd = reinterpret_cast<IdleAdd>(dlsym(RTLD_DEFAULT, "g_idle_add_full"));
    if (idleAdd && std::strstr(dispatcher->metaObject()->className(), "Glib")) {
        constexpr int kPriorityDefaultIdle = 200;
        idleAdd(kPriorityDefaultIdle, &onGlibIdle, nullptr, nullptr);
        return;
    }
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { whenIdle({}); },
            Qt::SingleShotConnection);
}

void Probe::settle(std::function<void()> then)
{
    whenIdle([this, then] { after(150, [this, then] { whenIdle(then); }); });
}

void Probe::mainWindowReady()
{
    const QString script = setting("TIDEWELL_PROBE_SCRIPT");
    if (script == QLatin1String("startup")) {
        // The start-up figure: spawn (the driver's clock) until now.
        record("app_ns", double(m_appNs));
        record("shown_ns", double(m_shownNs));
        record("painted_ns", double(m_paintedNs));
        record("idle_ns", double(nowNs()));
        record("peak_kib", double(peakKiB()));
        write("ok" + m_results);
        close(m_fd);
        QCoreApplication::quit();
        return;
    }
    m_started = true;
    step("ready");
    probe::runScript(*this, script);
}

QWidget *Probe::widget(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

QAction *Probe::action(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = top->findChild<QAction *>(name))
            return found;
    instance().fail(QStringLiteral("no action ") + name);
}

void Probe::mouse(QWidget *widget, int type, QPoint at, int button, int buttons)
{
    QMouseEvent event(QEvent::Type(type), QPointF(at), QPointF(widget->mapToGlobal(at)),
                      Qt::MouseButton(button), Qt::MouseButtons(buttons), Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

void Probe::click(QWidget *widget, QPoint at)
{
    if (!widget)
        instance().fail(QStringLiteral("nothing to click"));
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    const QPointer<QWidget> alive(widget);
    mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    if (alive)
        mouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void Probe::key(QWidget *widget, int key, int modifiers, const QString &text)
{
    const QPointer<QWidget> alive(widget);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QSpontaneKeyEvent::setSpontaneous(&press);
    qApp->notify(widget, &press);
    if (!alive)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(widget, &release);
}

void Probe::type(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        const int code = c.isLetterOrNumber() ? c.toUpper().unicode() : c.unicode();
        key(widget, code, 0, QString(c));
    }
}

void Probe::answerFileDialog(const QString &name, const QString &path, std::function<void(long long)> accepted)
{
    whenShown([name](QWidget *w) { return qobject_cast<QFileDialog *>(w) && w->objectName() == name; },
              [this, path, accepted](QWidget *dialog) {
                  step("file dialog");
                  auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                  auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
                  if (!box || !buttons)
                      fail(QStringLiteral("the file dialog is not Qt's own"));
                  // The whole name at once, as a paste: typed key by key, the
                  // box's completer would look through every folder on the way.
                  box->setFocus();
                  box->selectAll();
                  box->insert(path);
                  QAbstractButton *ok = nullptr;
                  for (QAbstractButton *b : buttons->buttons())
                      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                          ok = b;
                  if (!ok || !ok->isEnabled())
                      fail(QStringLiteral("the file dialog does not take ") + path);
                  accepted(nowNs());
                  click(ok);
              });
}

void Probe::whenBoxPainted(const QString &text, std::function<void(QWidget *, long long)> then)
{
    whenPainted(
        [text](QWidget *w) {
            auto *label = qobject_cast<QLabel *>(w);
            return label && label->objectName() == QLatin1String("qt_msgbox_label") && label->text().contains(text);
        },
        [then](QWidget *label, long long ns) {
            if (label)
                then(label->window(), ns);
        });
}

void Probe::answerBox(QWidget *box, int standardButton)
{
    auto *message = qobject_cast<QMessageBox *>(box);
    QAbstractButton *button = message ? message->button(QMessageBox::StandardButton(standardButton)) : nullptr;
    if (!button)
        instance().fail(QStringLiteral("the box has no such button"));
    click(button);
}

void Probe::confirm(QWidget *box)
{
    auto *action = box ? box->findChild<QAbstractButton *>(QStringLiteral("tidewellAction")) : nullptr;
    if (!action)
        instance().fail(QStringLiteral("the question has no button for its action"));
    click(action);
}

} // namespace probe

namespace {

void installProbe()
{
    const char *fd = std::getenv("TIDEWELL_PROBE_FD");
    if (!fd || !*fd)
        return;
    probe::Probe::instance().startup(std::atoi(fd));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
