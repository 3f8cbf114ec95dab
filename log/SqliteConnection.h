// A connection of SQLite's own, beside the log's Qt connection: for work
// that runs off the interface thread or must not share the log's
// connection (copies, bulk changes, one-pass reads). Its statements run
// through SQLite's interface directly, and its last failure is kept for the
// words the user reads.
#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace tw {

// A connection of SQLite's own, for copies made beside the log's connection.
class SqliteConnection {
public:
    SqliteConnection(const QString &path, int flags)
    {
        m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        m_opened = m_rc == SQLITE_OK;
        if (m_db)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~SqliteConnection() { sqlite3_close(m_db); }
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    // From any thread: the statement running stops with SQLITE_INTERRUPT.
    void interrupt() { sqlite3_interrupt(m_db); }
    int code() const { return m_rc & 0xff; }
    QString error() const
    {
        if (!m_text.isEmpty())
            return m_text;
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }
    // Runs one statement to its end, `text` bound to its one parameter if given.
    bool run(const char *sql, const QString &text = {})
    {
        if (!m_opened)
            return false;
        sqlite3_stmt *st = nullptr;
        m_rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (m_rc == SQLITE_OK) {
            const QByteArray bound = text.toUtf8();
            if (!text.isNull())
                sqlite3_bind_text(st, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
            while ((m_rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (m_rc == SQLITE_DONE)
                m_rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
        return m_rc == SQLITE_OK;
    }

    // What went wrong, kept across a ROLLBACK that follows it.
    struct Failure {
        int rc = SQLITE_OK;
        QString text;
    };
    Failure failure() const { return {m_rc, error()}; }
    void restoreFailure(const Failure &f)
    {
        m_rc = f.rc;
        m_text = f.text;
    }

    sqlite3 *handle() const { return m_db; }
    qint64 changes() const { return sqlite3_changes64(m_db); }
    // A failure of a statement run through handle().
    void take(int rc) { m_rc = rc; }

    // The first column of the statement's first row; -1 when it failed.
    qint64 value(const char *sql)
    {
        qint64 out = -1;
        sqlite3_stmt *st = nullptr;
        if (m_opened && (m_rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr)) == SQLITE_OK) {
            m_rc = sqlite3_step(st);
            if (m_rc == SQLITE_ROW) {
                out = sqlite3_column_int64(st, 0);
                m_rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
    bool m_opened = false;
    QString m_text;   // a failure restored after later statements
};

} // namespace tw
