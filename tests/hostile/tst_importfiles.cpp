// Log > Import… given what a file dialog lets a user choose that is no
// file: a pipe, a device, a link to one. Each is refused at once with a
// box that says so, and the window never waits on it.
#include "log/LogWindowDriver.h"

#include "common/TestMain.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;
using tw::ui::frmLog;

namespace {

// While it lives, a reader that opens `fifo` is let through at once, as a
// writer that opens the pipe and closes it: an open of a pipe on the
// interface thread then ends instead of hanging the suite.
class PipeUnblocker {
public:
    explicit PipeUnblocker(const QString &fifo)
        : m_thread([this, path = QFile::encodeName(fifo)] {
              while (!m_done) {
                  const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      ::close(fd);
                      m_opened = true;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~PipeUnblocker()
    {
        m_done = true;
        m_thread.join();
    }
    bool wasOpened() const { return m_opened; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

} // namespace

class TestImportFiles : public QObject {
    Q_OBJECT

    LogWindowDriver m_d;

private slots:
    void init() { m_d.start(); }
    void cleanup() { m_d.stop(); }

    void whatIsNoFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a named pipe") << QStringLiteral("fifo");
        QTest::newRow("/dev/zero through a link") << QStringLiteral("zero-link");
        QTest::newRow("a link to a named pipe") << QStringLiteral("fifo-link");
    }
    void whatIsNoFileIsRefusedAtOnce()
    {
        QFETCH(QString, kind);
        m_d.seed(taggedEntries("kept", 2, QDate(2026, 4, 1)));
        const QString before = storedRows(m_d.logPath());
        const QString fifo = m_d.elsewhere(QStringLiteral("pipe.csv"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString chosen = fifo;
        if (kind.endsWith(QLatin1String("link"))) {
            chosen = m_d.elsewhere(QStringLiteral("link.csv"));
            QVERIFY(QFile::link(kind == QLatin1String("zero-link") ? QStringLiteral("/dev/zero") : fifo, chosen));
        }
        frmLog *window = m_d.viewLog();
        QVERIFY(window);
        const PipeUnblocker unblocker(fifo);
        QElapsedTimer clock;
        clock.start();
        const ModalScript seen = LogWindowDriver::trigger(window, "actImport", {}, chosen);
        const qint64 took = clock.elapsed();
        QCOMPARE(seen.boxes.size(), size_t(1));
        QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(seen.boxes[0].text.startsWith(QStringLiteral("Nothing was imported: ")),
                 qPrintable(seen.boxes[0].text));
        QVERIFY2(seen.boxes[0].text.contains(QStringLiteral("is not a file")), qPrintable(seen.boxes[0].text));
        // Never opened: an open of a pipe waits for a writer that may never come.
        QVERIFY(!unblocker.wasOpened());
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QCOMPARE(storedRows(m_d.logPath()), before);
    }
};

TIDEWELL_GUI_TEST_MAIN(TestImportFiles)
#include "tst_importfiles.moc"
