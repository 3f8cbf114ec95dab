// A plain SQLite connection beside the log's Qt one, keeping its last failure.
#include "log/SqliteConnection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace tw {

SqliteConnection::SqliteConnection(const QString &path, int flags, int busyTimeoutMs)
{
    // SQLite can hand back a handle even when the open fails, so m_db is kept for its message and
    // closed by the destructor. m_opened is held apart from m_rc, which later statements
    // overwrite.
    m_rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    m_opened = m_rc == SQLITE_OK;
    if (m_db)
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
}

SqliteConnection::~SqliteConnection()
{
    // run, value and text finalize their own statements. One prepared through handle() has to be
    // finalized before this, or SQLite refuses the close.
    sqlite3_close(m_db);
}

bool SqliteConnection::ok() const
{
    return m_rc == SQLITE_OK;
}

void SqliteConnection::interrupt()
{
    sqlite3_interrupt(m_db);
}

QString SqliteConnection::error() const
{
    if (!m_text.isEmpty())
        return m_text;
    // Without a handle there is no message to ask for, only the general wording of the code.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
}

bool SqliteConnection::run(const char *sql, const QString &text)
{
    if (!m_opened)
        return false;
    sqlite3_stmt *st = nullptr;
    m_rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    if (m_rc == SQLITE_OK) {
        const QByteArray bound = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes. A null text binds nothing, while an empty
        // one that is not null binds as empty text.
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

qint64 SqliteConnection::value(const char *sql)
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

std::optional<QString> SqliteConnection::text(const char *sql)
{
    std::optional<QString> out;
    sqlite3_stmt *st = nullptr;
    if (m_opened && (m_rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr)) == SQLITE_OK) {
        m_rc = sqlite3_step(st);
        if (m_rc == SQLITE_ROW) {
            // A NULL in the column gives a null QString inside a set optional, which differs from
            // nullopt for no row.
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            m_rc = SQLITE_OK;
        } else if (m_rc == SQLITE_DONE) {
            m_rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return out;
}

void SqliteConnection::restoreFailure(const Failure &f)
{
    m_rc = f.rc;
    m_text = f.text;
}

qint64 SqliteConnection::changes() const
{
    return sqlite3_changes64(m_db);
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    return handleOf(db.driver());
}

sqlite3 *handleOf(const QSqlDriver *driver)
{
    const QVariant handle = driver ? driver->handle() : QVariant();
    // The variant holds a pointer of the driver's own type, so the type name is compared before
    // the cast below.
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

} // namespace tw
