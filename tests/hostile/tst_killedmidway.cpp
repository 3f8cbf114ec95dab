// Tidewells on one log at once, one of them running an owning command —
// Restore, Clear Log with its safety copy, Import of a backup or of a CSV
// file (large enough that its indexes are dropped and made again, the
// import undone and redone), Edit entry — while two others append, and
// the one with the command killed (SIGKILL) at a random moment, again and
// again, then started again. After every kill: SQLite finds the file
// whole, the entry counter and every index are right, the command is all
// there or not at all, nothing an appender confirmed is lost (but what a
// committed restore or clear took away, and only that), no command is
// still said to run, and the command's next run leaves none of the dead
// one's working files behind.
#include "KilledCommands.h"
#include "common/Sanitized.h"
#include "log/LogFixture.h"

#include "log/LogBusy.h"
#include "log/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <optional>

#include <signal.h>

using namespace tw;
using namespace tw::test;

namespace {

constexpr int kSeeds = 200;
// Rows enough for the import to drop the other orders' indexes and make
// them again once (LogImport.cpp: 20,000 and more, beside a small log).
constexpr int kImportRows = 25000;
// The second backup a restore puts in place, larger than the first.
constexpr int kOtherBackupRows = 5000;

// The CSV import's row, whose moments are the most varied, and each other.
constexpr int kKills = kSanitized ? 8 : 24;
constexpr int kCommandKills = kSanitized ? 3 : 8;

const QStringList kIndexes{QStringLiteral("entries_by_alkalinity"), QStringLiteral("entries_by_calcium"),
                           QStringLiteral("entries_by_comment"),    QStringLiteral("entries_by_ph"),
                           QStringLiteral("entries_by_temp"),       QStringLiteral("entries_by_time")};

// The owning command a row kills, beside the two appenders.
enum class Command { CsvImport, Restore, Clear, BackupImport, EditEntry };

// The line a command's probe says once one run of it is committed.
QString doneWord(Command command)
{
    switch (command) {
    case Command::Restore:
        return QStringLiteral("RESTORED");
    case Command::Clear:
        return QStringLiteral("CLEARED");
    case Command::EditEntry:
        return QStringLiteral("EDITED");
    default:
        return QStringLiteral("IMPORTED");
    }
}

// One process, and what it has said so far: in all its lives, and in this one.
struct Writer {
    QStringList args;
    std::unique_ptr<QProcess> process;
    QByteArray pending;   // output not yet a whole line
    QStringList confirmed;
    QStringList life;
    qint64 diedAt = 0;    // monotonicMicros() once the last kill was over

    void start()
    {
        life.clear();
        process = std::make_unique<QProcess>();
        process->start(QStringLiteral(TIDEWELL_ATTACK_PROBE), args);
        QVERIFY2(process->waitForStarted(5000), qPrintable(process->errorString()));
    }
    void readConfirmed()
    {
        pending += process->readAllStandardOutput();
        const qsizetype end = pending.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray &line : pending.left(end).split('\n')) {
            confirmed << QString::fromUtf8(line);
            life << confirmed.last();
        }
        pending.remove(0, end + 1);
    }
    // Killed, and what it said before it died.
    void kill()
    {
        ::kill(pid_t(process->processId()), SIGKILL);
        process->waitForFinished(10000);
        diedAt = monotonicMicros();
        readConfirmed();
        // A line cut off by the kill was never confirmed.
        pending.clear();
        const QByteArray errors = process->readAllStandardError();
        QVERIFY2(errors.isEmpty(), errors.constData());
    }
};

// The words after `word` of each line that begins with it.
QList<QStringList> saidAfter(const QStringList &lines, const char *word)
{
    QList<QStringList> out;
    const QString start = QLatin1String(word) + QLatin1Char(' ');
    for (const QString &line : lines)
        if (line.startsWith(start))
            out << line.mid(start.size()).split(QLatin1Char(' '));
    return out;
}

QStringList column(const QString &path, const QString &sql)
{
    QStringList out;
    const QString name = QStringLiteral("look");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

QSet<QString> columnSet(const QString &path, const QString &sql)
{
    const QStringList list = column(path, sql);
    return QSet<QString>(list.begin(), list.end());
}

QList<LogEntry> seedEntries()
{
    QList<LogEntry> seeds;
    for (int i = 1; i <= kSeeds; ++i)
        seeds << editedEntry(i, 0);
    return seeds;
}

// The rows the imports bring, "imp-<n>", ten minutes apart.
QList<LogEntry> importedEntries()
{
    QList<LogEntry> rows;
    const QDateTime start(QDate(2019, 1, 1), QTime(6, 0), Qt::UTC);
    for (int i = 0; i < kImportRows; ++i)
        rows << LogEntry{0, start.addSecs(qint64(i) * 600),
                         {QString::number(7.0 + (i % 100) / 100.0), QString::number(60 + i % 30),
                          QString::number(200 + i % 300), QString::number(80 + i % 70)},
                         QStringLiteral("imp-%1").arg(i), true};
    return rows;
}

void writeImportFile(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray text = "Date & Time,pH,Temp,CH,TA,Comments\r\n";
    for (const LogEntry &e : importedEntries())
        text += QStringLiteral("%1,%2,%3,%4,%5,%6\r\n")
                    .arg(e.testedAt.toString(Qt::ISODate), e.readings.ph, e.readings.temp, e.readings.calcium,
                         e.readings.alkalinity, e.comment)
                    .toUtf8();
    QCOMPARE(f.write(text), qint64(text.size()));
}

// A backup of a log of `entries` alone, at `path`.
void writeBackup(const QString &path, const QList<LogEntry> &entries)
{
    const QString scratch = path + QStringLiteral(".log");
    {
        TestLog log(scratch);
        QVERIFY(log.appendAll(entries).ok());
        QVERIFY(log.backupTo(path).ok());
    }
    LogFile::removeWithJournals(scratch);
    QFile::remove(scratch + QStringLiteral("-lock"));
}

// One row's log, its processes, and what its command is known to have done.
class KilledRounds {
public:
    explicit KilledRounds(Command command) : m_command(command) {}

    void setUp()
    {
        m_clock.start();
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("tidewell-log.sqlite"));
        // The files the commands read, out of the log's folder.
        const QString sources = m_dir.filePath(QStringLiteral("sources"));
        QVERIFY(QDir().mkpath(sources));
        QVERIFY(TestLog(m_path).appendAll(seedEntries()).ok());
        Writer &command = m_writers[QStringLiteral("command")];
        switch (m_command) {
        case Command::CsvImport: {
            const QString csv = sources + QStringLiteral("/import.csv");
            writeImportFile(csv);
            command.args = {QStringLiteral("import-undo-loop"), m_path, csv};
            m_writers[QStringLiteral("comments")].args = {QStringLiteral("comment-loop"), m_path, QStringLiteral("1"),
                                                          QString::number(kSeeds), QStringLiteral("1")};
            break;
        }
        case Command::BackupImport: {
            const QString backup = sources + QStringLiteral("/import.sqlite");
            writeBackup(backup, importedEntries());
            command.args = {QStringLiteral("import-undo-loop"), m_path, backup};
            break;
        }
        case Command::Restore: {
            m_backups[0] = sources + QStringLiteral("/seeds.sqlite");
            QVERIFY(TestLog(m_path).backupTo(m_backups[0]).ok());
            QList<LogEntry> other;
            for (int i = 0; i < kOtherBackupRows; ++i)
                other << LogEntry{0, QDateTime(QDate(2017, 1, 1), QTime(7, 0), Qt::UTC).addSecs(qint64(i) * 3600),
                                  {"7.2", "78", "250", "90"}, QStringLiteral("other-%1").arg(i), true};
            m_backups[1] = sources + QStringLiteral("/other.sqlite");
            writeBackup(m_backups[1], other);
            for (int b = 0; b < 2; ++b)
                m_backupComments[b] = columnSet(m_backups[b], QStringLiteral("SELECT comment FROM entries"));
            restartRestores();
            break;
        }
        case Command::Clear:
            command.args = {QStringLiteral("clear-loop"), m_path};
            break;
        case Command::EditEntry:
            command.args = {QStringLiteral("edit-loop"), m_path, QStringLiteral("1"), QString::number(kSeeds),
                            QStringLiteral("1")};
            break;
        }
        m_writers[QStringLiteral("A")].args = {QStringLiteral("append-loop"), m_path, QStringLiteral("A")};
        m_writers[QStringLiteral("B")].args = {QStringLiteral("append-loop"), m_path, QStringLiteral("B")};
        for (auto &[name, writer] : m_writers)
            writer.start();
    }

    void killAgainAndAgain(int kills, int longestWaitMs)
    {
        QRandomGenerator random(20260601);
        for (int round = 0; round < kills; ++round) {
            // In the CSV row the importer most often, its moments being
            // the most varied, else the comment editor or an appender.
            QString victim = QStringLiteral("command");
            if (m_command == Command::CsvImport && random.bounded(3) == 0)
                victim = random.bounded(2) > 0 ? QStringLiteral("comments") : QStringLiteral("A");
            QTest::qWait(int(random.bounded(longestWaitMs)));
            for (auto &[name, writer] : m_writers)
                writer.readConfirmed();
            checkNoWorkLeft();
            Writer &dying = m_writers[victim];
            QVERIFY2(dying.process->state() == QProcess::Running,
                     qPrintable(victim + QStringLiteral(": ") + dying.process->readAllStandardError()));
            const qint64 pid = dying.process->processId();
            dying.kill();
            ++m_kills[victim];
            if (victim == QLatin1String("command"))
                followTheCommand();
            checkTheLog();
            if (QTest::currentTestFailed())
                return;
            if (victim == QLatin1String("command")) {
                // No command of the dead one's is still said to run.
                QVERIFY(!LogBusyLock::running(m_path));
                if (m_command == Command::Restore)
                    restartRestores();
                // Its edits numbered on from those of its last life.
                if (m_command == Command::EditEntry)
                    dying.args.last() = QString::number(qint64(m_kills[victim]) * 100000000);
            }
            if (victim == QLatin1String("comments"))
                dying.args.last() = QString::number(qint64(m_kills[victim]) * 100000000);
            // An appender's entries of each life named apart ("A-2-0"), so that
            // one lost from an earlier life is never matched by a later one's.
            if (victim == QLatin1String("A"))
                dying.args.last() = QStringLiteral("A-%1").arg(m_kills[victim]);
            if (victim == QLatin1String("command"))
                m_deadCommand = pid;
            dying.start();
        }
    }

    void finish()
    {
        // The command first: the appends after its last run stay to be checked.
        for (const char *name : {"command", "comments", "A", "B"})
            if (m_writers.count(QLatin1String(name)))
                m_writers[QLatin1String(name)].kill();
        checkNoWorkLeft();
        followTheCommand();
        checkTheLog();
        const Writer &command = m_writers.at(QStringLiteral("command"));
        qInfo("%d kills: %d of the command, %d of the comment editor, %d of an appender; the command "
              "committed %lld times (restores or clears followed: %d, their safety copies checked: %d; "
              "working files looked for after a restart: %d); %lld appends confirmed, over the checks %lld "
              "found there and %lld found gone as they must be; %lld s",
              m_kills[QStringLiteral("command")] + m_kills[QStringLiteral("comments")] + m_kills[QStringLiteral("A")],
              m_kills[QStringLiteral("command")], m_kills[QStringLiteral("comments")], m_kills[QStringLiteral("A")],
              qint64(saidAfter(command.confirmed, qPrintable(doneWord(m_command))).size()), m_wipes, m_copiesChecked,
              m_workChecked,
              qint64(saidAfter(m_writers.at(QStringLiteral("A")).confirmed, "APPENDED").size()
                     + saidAfter(m_writers.at(QStringLiteral("B")).confirmed, "APPENDED").size()),
              m_appendsThere, m_appendsGone, m_clock.elapsed() / 1000);

        // The next write of all: at once, and it leaves only the log's own
        // files and the safety copies.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(TestLog(m_path).append({"7.4", "80", "300", "100"}, QStringLiteral("after")).ok());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(
            QRegularExpression(QStringLiteral("^(?!tidewell-log-before-(clear|restore)-[^.]*\\.sqlite$)")));
        QStringList own{QStringLiteral("tidewell-log.sqlite")};
        if (m_command != Command::EditEntry)   // made by the first long command
            own << QStringLiteral("tidewell-log.sqlite-lock");
        QCOMPARE(left, own);
    }

private:
    // Once the command started again has run once, nothing the one killed
    // before it left half made is left.
    void checkNoWorkLeft()
    {
        const Writer &command = m_writers.at(QStringLiteral("command"));
        if (!m_deadCommand || saidAfter(command.life, qPrintable(doneWord(m_command))).isEmpty())
            return;
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)
                                     .filter(QStringLiteral(".new-%1-").arg(m_deadCommand));
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        m_deadCommand = 0;
        ++m_workChecked;
    }

    // The restorer started again: first the backup the log does not hold.
    void restartRestores()
    {
        m_firstOfLife = 1 - m_holds;
        m_writers[QStringLiteral("command")].args = {QStringLiteral("restore-loop"), m_path, m_backups[m_firstOfLife],
                                                     m_backups[m_holds]};
    }

    // What the dead command's last life did: which of its restores or
    // clears committed, the one cut off by the kill judged by the log.
    void followTheCommand()
    {
        const Writer &command = m_writers.at(QStringLiteral("command"));
        if (m_command == Command::Restore)
            followRestores(command);
        if (m_command == Command::Clear)
            followClears(command);
    }

    void followRestores(const Writer &command)
    {
        std::optional<std::pair<int, qint64>> open;   // the backup, and when it began
        for (const QString &line : command.life) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("RESTORING"))
                open = {words[2].toInt() == 0 ? m_firstOfLife : 1 - m_firstOfLife, words[3].toLongLong()};
            if (words[0] == QLatin1String("RESTORED") && open) {
                m_holds = open->first;
                m_lastRestore = {open->second, words[2].toLongLong()};
                ++m_wipes;
                open.reset();
            }
        }
        // All of a backup or none: what the log holds besides the appends.
        const QSet<QString> held = columnSet(m_path, QStringLiteral("SELECT comment FROM entries WHERE comment NOT "
                                                                    "LIKE 'A-%' AND comment NOT LIKE 'B-%'"));
        const int holds = held == m_backupComments[0] ? 0 : held == m_backupComments[1] ? 1 : -1;
        QVERIFY2(holds >= 0, qPrintable(QStringLiteral("neither backup: %1 entries").arg(held.size())));
        if (open && holds == open->first && holds != m_holds) {
            m_holds = holds;
            m_lastRestore = {open->second, command.diedAt};
            ++m_wipes;
        }
        QCOMPARE(holds, m_holds);
    }

    void followClears(const Writer &command)
    {
        // Up to which entry, and its copy; only the newest copies are kept,
        // so the last commit's alone is looked at.
        std::optional<std::pair<qint64, QString>> open, last;
        qint64 before = m_clearedUpTo;
        for (const QString &line : command.life) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("CLEARING"))
                open = {words[2].toLongLong(), line.section(QLatin1Char(' '), 3)};
            if (words[0] == QLatin1String("CLEARED") && open) {
                if (last)
                    before = last->first;
                last = {open->first, line.section(QLatin1Char(' '), 2)};
                ++m_wipes;
                open.reset();
            }
        }
        const qint64 upTo = last ? last->first : m_clearedUpTo;
        if (open && open->first > upTo
            && column(m_path, QStringLiteral("SELECT count(*) FROM entries WHERE id <= %1").arg(open->first))
                   == QStringList{QStringLiteral("0")}) {
            if (last)
                before = last->first;
            last = open;
            ++m_wipes;
        }
        if (!last)
            return;
        m_clearedUpTo = last->first;
        checkTheClearCopy(before, last->first, last->second);
    }

    // The copy of a clear of the entries after `before` up to `newestId`
    // holds what it took away.
    void checkTheClearCopy(qint64 before, qint64 newestId, const QString &copy)
    {
        QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));
        QCOMPARE(integrityCheck(copy), QStringLiteral("ok"));
        const QSet<QString> kept = columnSet(copy, QStringLiteral("SELECT comment FROM entries"));
        if (before < kSeeds)
            for (const LogEntry &seed : seedEntries())
                QVERIFY2(kept.contains(seed.comment), qPrintable(seed.comment + QStringLiteral(" not in ") + copy));
        for (const char *tag : {"A", "B"})
            for (const QStringList &words : saidAfter(m_writers.at(QString::fromLatin1(tag)).confirmed, "APPENDED")) {
                const qint64 id = words[1].toLongLong();
                if (id > before && id <= newestId)
                    QVERIFY2(kept.contains(words[0]), qPrintable(words[0] + QStringLiteral(" not in ") + copy));
            }
        ++m_copiesChecked;
    }

    // What must hold of the log whatever moment the last kill came at.
    void checkTheLog()
    {
        QCOMPARE(integrityCheck(m_path), QStringLiteral("ok"));
        QCOMPARE(column(m_path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                               "tbl_name = 'entries' ORDER BY name")),
                 kIndexes);
        QCOMPARE(column(m_path, QStringLiteral("SELECT (SELECT n FROM entries_count) = count(*) FROM entries")),
                 QStringList{QStringLiteral("1")});
        // An import: all of it or none, each row once.
        const QStringList imported = column(m_path, QStringLiteral("SELECT count(*) FROM entries WHERE comment "
                                                                   "LIKE 'imp-%'"));
        const QStringList distinct = column(m_path, QStringLiteral("SELECT count(DISTINCT comment) FROM entries "
                                                                   "WHERE comment LIKE 'imp-%'"));
        QVERIFY2(imported == QStringList{QStringLiteral("0")}
                     || imported == QStringList{QString::number(kImportRows)},
                 qPrintable(imported.join(',')));
        QCOMPARE(distinct, imported);
        checkTheAppends();
        if (m_command != Command::Restore && m_command != Command::Clear)
            checkTheSeeds();
    }

    // Every append confirmed is there, unless a committed restore or clear
    // took it away; and every one of those took away is gone.
    void checkTheAppends()
    {
        const QSet<QString> appended = columnSet(m_path, QStringLiteral("SELECT comment FROM entries WHERE comment "
                                                                        "LIKE 'A-%' OR comment LIKE 'B-%'"));
        for (const char *tag : {"A", "B"})
            for (const QStringList &words : saidAfter(m_writers.at(QString::fromLatin1(tag)).confirmed, "APPENDED")) {
                const QString &comment = words[0];
                std::optional<bool> there = true;
                if (m_command == Command::Clear)
                    there = words[1].toLongLong() > m_clearedUpTo;
                if (m_command == Command::Restore && m_lastRestore) {
                    // Begun after the restore ended: there; ended before it began: gone.
                    const qint64 began = words[2].toLongLong(), ended = words[3].toLongLong();
                    there = began > m_lastRestore->second ? std::optional<bool>(true)
                        : ended < m_lastRestore->first    ? std::optional<bool>(false)
                                                          : std::nullopt;
                }
                if (!there)
                    continue;
                QVERIFY2(appended.contains(comment) == *there,
                         qPrintable(comment + (*there ? QStringLiteral(" lost") : QStringLiteral(" outlived it"))));
                ++(*there ? m_appendsThere : m_appendsGone);
            }
    }

    // Every comment or edit confirmed is there, or one made after it; an
    // edit all there (time, readings and comment of its version) or none.
    void checkTheSeeds()
    {
        const bool edits = m_command == Command::EditEntry;
        std::map<qint64, qint64> lastConfirmed;
        const auto editor = m_writers.find(edits ? QStringLiteral("command") : QStringLiteral("comments"));
        if (editor != m_writers.end())
            for (const QStringList &words : saidAfter(editor->second.confirmed, edits ? "EDITED" : "COMMENT"))
                lastConfirmed[words[0].toLongLong()] = words[1].toLongLong();
        TestLog log(m_path);
        int found = 0;
        for (qint64 id = 1; id <= kSeeds; ++id) {
            const auto seed = log.entry(id);
            if (!seed.ok())
                continue;
            ++found;
            const qint64 version = seed.value.comment.section(QStringLiteral("-v"), 1).toLongLong();
            if (lastConfirmed.count(id))
                QVERIFY2(version >= lastConfirmed[id], qPrintable(seed.value.comment));
            if (edits) {
                const LogEntry made = editedEntry(id, version);
                QVERIFY2(seed.value.testedAt == made.testedAt && seed.value.readings == made.readings,
                         qPrintable(seed.value.comment + QStringLiteral(": part of an edit")));
            }
        }
        QCOMPARE(found, kSeeds);
    }

    Command m_command;
    QElapsedTimer m_clock;
    QTemporaryDir m_dir;
    QString m_path;
    std::map<QString, Writer> m_writers;
    std::map<QString, int> m_kills;
    int m_wipes = 0;   // restores or clears known to have committed
    int m_copiesChecked = 0;
    qint64 m_deadCommand = 0;   // a killed command's process, its working files not yet looked for
    int m_workChecked = 0;
    qint64 m_appendsThere = 0, m_appendsGone = 0;
    // Restore: the two backups, their comments, which the log holds, which
    // the restorer's life began with, and the span in which the last
    // committed restore began and ended.
    QString m_backups[2];
    QSet<QString> m_backupComments[2];
    int m_holds = 0;
    int m_firstOfLife = 1;
    std::optional<std::pair<qint64, qint64>> m_lastRestore;
    // Clear: up to which entry the last committed clear removed.
    qint64 m_clearedUpTo = 0;
};

} // namespace

class TestKilledMidway : public QObject {
    Q_OBJECT

private slots:
    void killedAtAnyMomentLosesNothing_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("kills");
        QTest::addColumn<int>("longestWaitMs");
        QTest::newRow("importing a CSV file, undone and redone, comments edited")
            << int(Command::CsvImport) << kKills << 2000;
        // The slowest of the others: fewer kills, over as many of its moments.
        QTest::newRow("importing a backup, undone and redone")
            << int(Command::BackupImport) << kCommandKills * 3 / 4 << 2000;
        QTest::newRow("restoring one backup, then another") << int(Command::Restore) << kCommandKills << 800;
        QTest::newRow("clearing, a copy kept first") << int(Command::Clear) << kCommandKills << 800;
        QTest::newRow("editing whole entries") << int(Command::EditEntry) << kCommandKills << 800;
    }

    void killedAtAnyMomentLosesNothing()
    {
        QFETCH(int, command);
        QFETCH(int, kills);
        QFETCH(int, longestWaitMs);
        KilledRounds rounds(static_cast<Command>(command));
        rounds.setUp();
        if (QTest::currentTestFailed())
            return;
        rounds.killAgainAndAgain(kills, longestWaitMs);
        if (QTest::currentTestFailed())
            return;
        rounds.finish();
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestKilledMidway tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_killedmidway.moc"
