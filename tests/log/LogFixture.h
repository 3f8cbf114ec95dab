// Shared by the log suites: a clean data folder per test, a look at the
// file through a connection of its own, and the second-process probe.
#pragma once

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

namespace tw::test {

// A fresh, empty folder under the test-mode data folder.
inline QString freshDataDir(const char *name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/log-tests/") + QString::fromLatin1(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Runs statements on the file through a connection that is not the log's.
inline QVariant execRaw(const QString &path, const QStringList &statements)
{
    static int serial = 0;
    const QString name = QStringLiteral("raw-%1").arg(++serial);
    QVariant last;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            for (const QString &s : statements)
                if (q.exec(s) && q.next())
                    last = q.value(0);
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return last;
}

inline QVariant rawValue(const QString &path, const char *sql)
{
    return execRaw(path, {QString::fromLatin1(sql)});
}

inline QString integrityCheck(const QString &path)
{
    return rawValue(path, "PRAGMA integrity_check").toString();
}

inline void startProbe(QProcess &process, const QStringList &args)
{
    process.start(QStringLiteral(TIDEWELL_LOG_PROBE), args);
    QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
}

} // namespace tw::test
