// The test log: the one store Tidewell keeps between runs. One SQLite file
// in the user's data folder, opened on first use. Every write is a single
// short transaction, synced to disk before the call returns, so a crash or
// a second Tidewell at the same time never loses a confirmed entry.
#pragma once

#include "LogTypes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

namespace tw {

class TestLog : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How long a write waits for another Tidewell to finish its own.
        int busyTimeoutMs = 5000;
    };

    // The log in the user's data folder.
    static QString defaultPath();

    explicit TestLog(QString filePath = defaultPath(), QObject *parent = nullptr);
    TestLog(QString filePath, Options options, QObject *parent = nullptr);
    ~TestLog() override;

    TestLog(const TestLog &) = delete;
    TestLog &operator=(const TestLog &) = delete;

    QString filePath() const { return m_path; }

    // Opens the file for reading, if there is one; creates nothing. Safe to
    // call repeatedly. A log that was found damaged and moved aside is
    // reported in the result's notice.
    LogStatus openForReading();
    // Makes sure the next write can be tried: the folder and file exist,
    // the file is sound and this program may write it.
    LogStatus openForWriting();

    // The id of the new entry. The readings are stored as typed (trimmed);
    // each must be a number.
    LogResult<qint64> append(const LogReadings &readings, const QString &comment,
                             const QDateTime &testedAt = {});
    // The same for many entries in one transaction (imports, test fixtures).
    LogResult<int> appendAll(const QList<LogEntry> &entries);
    LogStatus updateComment(qint64 id, const QString &comment);
    LogStatus remove(qint64 id);
    // The number of entries removed.
    LogResult<qint64> clear();

    LogResult<qint64> count();
    LogResult<LogEntry> entry(qint64 id);
    // Every entry in the given order (for printing and exporting).
    LogResult<QList<LogEntry>> entries(const LogSort &sort = {});
    // Up to `limit` entries after `after` in the given order, for a view that
    // loads as it scrolls. Comments longer than `previewChars` are cut and
    // marked (LogEntry::commentComplete false); entry() gives them whole.
    LogResult<LogPage> page(const LogSort &sort, const std::optional<LogCursor> &after, int limit,
                            int previewChars = -1);

    // For summaries of the whole log that need its numbers alone (the trend
    // charts): each entry's id, time and reading values, in no set order,
    // without building an entry per row. `visit` returns false to stop.
    struct ReadingValues {
        qint64 id = 0;
        qint64 testedAtMs = 0;   // since the epoch, UTC
        double ph = 0, temp = 0, calcium = 0, alkalinity = 0;
    };
    LogStatus scanReadingValues(const std::function<bool(const ReadingValues &)> &visit);

    // True when the file was written by a newer Tidewell: it is read but
    // never written.
    bool isReadOnly() const { return m_state == State::ReadOnlyNewer; }

signals:
    void entryAdded(qint64 id);
    void entryChanged(qint64 id);
    void entryRemoved(qint64 id);
    // Many entries changed at once: cleared, bulk-added, or the file moved
    // aside and a fresh log begun.
    void reset();

private:
    enum class State { Closed, ReadWrite, ReadOnlyNewer };
    enum class Access { Read, Write };
    enum class Verdict { Sound, Empty, Newer, Damaged };
    struct FileId {
        quint64 device = 0, inode = 0;
        bool operator==(const FileId &) const = default;
    };
    static std::optional<FileId> fileIdOf(const QString &path);

    LogStatus ensureOpen(Access access);
    LogStatus inspectExisting(Access access, Verdict &verdict, QString &why);
    LogStatus openConnection(bool readOnly);
    LogStatus prepareReadWrite(bool createFolder);
    LogStatus moveAside(const QString &why);
    void closeConnection();
    QSqlDatabase db() const;

    template <typename Body>
    LogStatus writeTransaction(const QString &failedAction, Body &&body);
    LogStatus failure(const QString &failedAction, const QSqlQuery &query);
    LogStatus failure(const QString &failedAction, const QString &driverText, int code);
    LogStatus withNotice(LogStatus status);

    QString m_path;
    QString m_connection;
    Options m_options;
    State m_state = State::Closed;
    bool m_checked = false;   // passed quick_check in this process
    bool m_suspect = false;
    std::optional<FileId> m_fileId;   // the file the connection has open   // SQLite reported damage: check before any use
    QString m_notice;
};

} // namespace tw
