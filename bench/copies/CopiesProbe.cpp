// Preloaded (LD_PRELOAD) into the real tidewell executable, so the program
// runs as its user starts it. Once the main window is up it opens View Log,
// runs one file command as a user who answers at once would, and writes what
// it timed to the file descriptor named by TIDEWELL_COPIES_PROBE_FD, then
// quits. TIDEWELL_COPIES_COMMAND is one of
//   backup   Log > Back up… to TIDEWELL_COPIES_FILE: from the save dialog's
//            answer to the box that says it is done ("backup <ms>")
//   restore  Log > Restore from backup… from TIDEWELL_COPIES_FILE: from the
//            open dialog's answer to the question, and from the question's
//            Restore to the box that says it is done ("restore <ms> <ms>")
//   clear    View > Clear Log: from the question's Clear Log, pressed the
//            moment it shows, to the end of the command ("clear <ms>")
//   where    the log's data folder ("where <folder>")
// and each line ends with the peak memory the timed part added, in KiB
// (VmHWM after, less VmRSS before; the peak is reset when the clock starts).
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

class CopiesProbe : public QObject {
public:
    CopiesProbe(int fd, QByteArray command, QString file, QObject *parent)
        : QObject(parent), m_fd(fd), m_command(std::move(command)), m_file(std::move(file))
    {
        m_poll.setInterval(1);
        connect(&m_poll, &QTimer::timeout, this, &CopiesProbe::answer);
        m_clock.start();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_started && watched->objectName() == QLatin1String("frmMain")) {
            m_started = true;
            QTimer::singleShot(0, this, &CopiesProbe::begin);
        }
        return false;
    }

private:
    QAction *action(const char *name) const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *a = w->findChild<QAction *>(QString::fromLatin1(name)))
                return a;
        return nullptr;
    }
    QWidget *window(const char *name) const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return w;
        return nullptr;
    }
    void startClock()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
        m_rssBefore = statusKiB("VmRSS:");
        m_clock.restart();
    }
    double lap()
    {
        return double(m_clock.nsecsElapsed()) / 1e6;
    }

    void begin()
    {
        if (m_command == "where") {
            report(QByteArray("where ") + QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
            return;
        }
        action("mnuViewLog")->trigger();
        QTimer::singleShot(0, this, &CopiesProbe::whenTheLogIsOpen);
    }
    void whenTheLogIsOpen()
    {
        if (!window("frmLog")) {
            QTimer::singleShot(5, this, &CopiesProbe::whenTheLogIsOpen);
            return;
        }
        m_poll.start();
        const char *name = m_command == "backup" ? "actBackUp" : m_command == "restore" ? "actRestore" : "mnuClearLog";
        QAction *command = action(name);
        if (!command) {
            report("error no " + QByteArray(name));
            return;
        }
        command->trigger();
        // Clear Log says nothing when it is done: its command has returned.
        if (m_command == "clear" && !m_done)
            report("clear " + QByteArray::number(lap(), 'f', 1));
    }

    // The modal windows, answered the moment they show.
    void answer()
    {
        // Marked on the window itself: a later box may take a freed one's address.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("tw_answered").toBool())
            return;
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            modal->setProperty("tw_answered", true);
            dialog->selectFile(m_file);
            startClock();
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        modal->setProperty("tw_answered", true);
        const QString text = box->text();
        auto press = [box](const QString &label) {
            for (QAbstractButton *b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == label) {
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return;
                }
            QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        };
        if (box->icon() == QMessageBox::Critical) {
            report("error " + text.toUtf8().replace('\n', ' '));
        } else if (text.startsWith(QLatin1String("The log was backed up"))) {
            report("backup " + QByteArray::number(lap(), 'f', 1));
        } else if (text.startsWith(QLatin1String("Replace the test log"))) {
            m_question = lap();
            startClock();
            press(QStringLiteral("Restore"));
        } else if (text.startsWith(QLatin1String("The log was restored"))) {
            report("restore " + QByteArray::number(m_question, 'f', 1) + ' ' + QByteArray::number(lap(), 'f', 1));
        } else if (text.startsWith(QLatin1String("The test log will be emptied"))) {
            press(QStringLiteral("Clear Log"));
            startClock();
        } else {
            report("error unexpected " + text.toUtf8().replace('\n', ' '));
        }
    }

    void report(const QByteArray &what)
    {
        if (m_done)
            return;
        m_done = true;
        const long peak = m_rssBefore >= 0 ? statusKiB("VmHWM:") - m_rssBefore : 0;
        const QByteArray line = what + ' ' + QByteArray::number(qint64(peak)) + '\n';
        if (::write(m_fd, line.constData(), size_t(line.size())) != line.size())
            std::_Exit(3);
        ::close(m_fd);
        // Out at once: the timed part is over, and nothing is left to save.
        std::_Exit(0);
    }

    int m_fd;
    QByteArray m_command;
    QString m_file;
    QTimer m_poll;
    QElapsedTimer m_clock;
    long m_rssBefore = -1;
    double m_question = 0;
    bool m_started = false;
    bool m_done = false;
};

void installProbe()
{
    const char *fd = std::getenv("TIDEWELL_COPIES_PROBE_FD");
    if (!fd || !*fd)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new CopiesProbe(std::atoi(fd), qgetenv("TIDEWELL_COPIES_COMMAND"),
                                            QString::fromLocal8Bit(qgetenv("TIDEWELL_COPIES_FILE")), app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
