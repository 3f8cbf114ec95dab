// A connection of SQLite's own, beside the log's Qt connection: for work
// that runs off the interface thread or must not share the log's
// connection (copies, bulk changes, one-pass reads, the background check).
// Its statements run through SQLite's interface directly, and its last
// failure is kept for the words the user reads.
#pragma once

#include <QString>

#include <optional>

struct sqlite3;
class QSqlDatabase;
class QSqlDriver;

namespace tw {

class SqliteConnection {
public:
    // `flags` as sqlite3_open_v2 takes them; a busy database is waited for
    // up to `busyTimeoutMs`.
    SqliteConnection(const QString &path, int flags, int busyTimeoutMs = 5000);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool ok() const;
    // From any thread: the statement running stops with SQLITE_INTERRUPT.
    void interrupt();
    // SQLite's primary code of the last failure.
    int code() const { return m_rc & 0xff; }
    QString error() const;
    // Runs one statement to its end, `text` bound to its one parameter if given.
    bool run(const char *sql, const QString &text = {});
    // The first column of the statement's first row; -1 when it failed.
    qint64 value(const char *sql);
    // The same as text; nullopt when it failed or gave no row.
    std::optional<QString> text(const char *sql);

    // What went wrong, kept across a ROLLBACK that follows it.
    struct Failure {
        int rc = 0;
        QString text;
    };
    Failure failure() const { return {m_rc, error()}; }
    void restoreFailure(const Failure &f);

    sqlite3 *handle() const { return m_db; }
    qint64 changes() const;
    // A failure of a statement run through handle().
    void take(int rc) { m_rc = rc; }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = 0;
    bool m_opened = false;
    QString m_text;   // a failure restored after later statements
};

// The SQLite handle beneath a Qt connection; null for another driver.
sqlite3 *handleOf(const QSqlDatabase &db);
sqlite3 *handleOf(const QSqlDriver *driver);

} // namespace tw
