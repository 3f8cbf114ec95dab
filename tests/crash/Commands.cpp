/*
 * Runs one log command against a freshly seeded log with a recording around it, and notes the rows
 * expected before and after. recordCommand() makes a Run and hands it to runCommand(), which
 * prepares the files; recorded() then reads the rows, starts the recording, runs the command,
 * closes the log, ends the recording and reads the rows again. The helpers build entries from an
 * index alone, so logs, backups and CSV files made separately hold equal entries wherever their
 * indexes overlap. The Expectation in the Run is filled on the way and saved as JSON only if the
 * command succeeded.
 */
#include "Commands.h"

#include "CrashCheck.h"

#include "core/CsvImport.h"
#include "log/LogCopies.h"
#include "log/LogSafetyCopy.h"
#include "log/TestLog.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <dlfcn.h>

#include <cstdio>
#include <functional>

namespace tw::crash {

// The list is a local static, so a pointer from findCommand() stays good until the program ends. A
// name listed without true needs its own branch in runCommand(), which otherwise ends with "no
// command"; the names with true have no branch there.
const QList<CommandInfo> &commands()
{
    static const QList<CommandInfo> list{
        {"first-append", "the first append, which makes the log's folder and file"},
        {"append", "an append, the first of a run"},
        {"append-again", "an append with the log already open"},
        {"delete", "remove"},
        {"edit", "updateEntry"},
        {"edit-comment", "updateComment"},
        {"undo", "putBack of a deleted entry"},
        {"clear", "clearUpTo with its safety copy, the older copies pruned"},
        {"backup-new", "backupTo a new file"},
        {"backup-over", "backupTo over an older backup"},
        {"restore", "openBackup and restoreFrom, the log kept beside it first"},
        {"import-backup", "openBackup and importFrom"},
        {"import-csv", "readLogCsv and importRows"},
        {"set-aside", "an append to a damaged log left by a crash: set aside, a new log begun"},
        {"window-append", "Append to Log on the Chemistry tab", true},
        {"window-delete", "Delete in the log window, answered Yes", true},
        {"window-edit", "Edit entry in the log window", true},
        {"window-edit-comment", "Edit comment in the log window", true},
        {"window-undo", "Undo in the log window after a delete", true},
        {"window-clear", "Clear Log in the main window, answered Yes", true},
        {"window-backup-new", "Log > Back up to a new file", true},
        {"window-backup-over", "Log > Back up over an older backup", true},
        {"window-restore", "Log > Restore from backup, answered Yes", true},
        {"window-import-backup", "Log > Import of a backup", true},
        {"window-import-csv", "Log > Import of a CSV file", true},
    };
    return list;
}

// The whole name must match, case included. An unknown name gives null, so check the result before
// using it.
const CommandInfo *findCommand(const QString &name)
{
    for (const CommandInfo &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

Recording::Recording(QString root, QString trace) : m_root(std::move(root)), m_trace(std::move(trace))
{
    // dlsym searches what is already loaded into the process, so these pointers are null unless
    // something loaded with the program exports the functions under these plain C names.
    m_begin = reinterpret_cast<void (*)(const char *, const char *)>(dlsym(RTLD_DEFAULT, "twcrash_begin"));
    m_mark = reinterpret_cast<void (*)(const char *)>(dlsym(RTLD_DEFAULT, "twcrash_mark"));
    m_end = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "twcrash_end"));
    // An incomplete set counts as none: clearing m_begin here means that a non-null m_begin
    // vouches for all three pointers.
    if (!m_mark || !m_end)
        m_begin = nullptr;
}

void Recording::begin()
{
    // Called without a check, so m_begin must not be null. The encoded paths are temporaries that
    // live only until this call returns.
    m_begin(QFile::encodeName(m_root).constData(), QFile::encodeName(m_trace).constData());
}

void Recording::mark(const char *text)
{
    m_mark(text);
}

void Recording::end()
{
    m_end();
}

LogEntry seasonEntry(int i)
{
    // A test every seven hours, readings that vary, now and then a long
    // comment (one long enough to overflow its page).
    LogEntry e;
    // Entry 4, for example, is tested 28 hours after the start, at 11:00 on 2 May, and reads 7.4,
    // 80, 290 and 110.
    e.testedAt = QDateTime(QDate(2024, 5, 1), QTime(7, 0), Qt::UTC).addSecs(qint64(i) * 7 * 3600);
    e.readings = {QString::number(7.0 + (i % 9) * 0.1, 'f', 1), QString::number(76 + i % 10),
                  QString::number(250 + 10 * (i % 7)), QString::number(90 + 5 * (i % 5))};
    e.comment = QStringLiteral("Entry %1").arg(i);
    if (i % 5 == 0)
        e.comment += QStringLiteral(": ") + QString(400, QLatin1Char('w'));
    // Only entry 6 gets this text, so a log or backup seeded from 10 onwards has no such entry.
    if (i == 6)
        e.comment += QStringLiteral(" and a long note: ") + QString(6000, QLatin1Char('n'));
    return e;
}

// Covers first up to, but not including, first + count: 10 and 7 give entries 10 to 16.
QList<LogEntry> seasonEntries(int first, int count)
{
    QList<LogEntry> out;
    for (int i = first; i < first + count; ++i)
        out << seasonEntry(i);
    return out;
}

// The log object goes out of scope on return, so the caller finds a log that this function no
// longer holds open.
bool seedLog(const QString &path, int first, int count)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TestLog log(path);
    return log.appendAll(seasonEntries(first, count)).ok();
}

bool makeBackup(const QString &target, int first, int count)
{
    // Declared before the log so that it is destroyed after it: the log closes first, then its
    // folder is removed.
    QTemporaryDir other;
    const QString path = other.path() + QStringLiteral("/tidewell-log.sqlite");
    if (!seedLog(path, first, count))
        return false;
    TestLog log(path);
    return log.backupTo(target).ok();
}

bool writeCsv(const QString &path, const QList<LogEntry> &entries)
{
    QByteArray text = "Date & Time,pH,Temp,CH,TA,Comments\r\n";
    // Only the comment is quoted, and a quote inside it would not be doubled, so the entries
    // passed in must have none. Entry 11 becomes 2024-05-04T12:00:00Z,7.2,77,290,95,"Entry 11".
    for (const LogEntry &e : entries)
        text += (e.testedAt.toString(Qt::ISODate) + QLatin1Char(',') + e.readings.ph + QLatin1Char(',')
                 + e.readings.temp + QLatin1Char(',') + e.readings.calcium + QLatin1Char(',')
                 + e.readings.alkalinity + QStringLiteral(",\"") + e.comment + QStringLiteral("\"\r\n"))
                    .toUtf8();
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Reads a copy, so that opening the log for reading cannot change the files under test. The
// write-ahead log is copied too, since the newest rows may be only there; SQLite rebuilds the -shm
// index itself.
Rows rowsAside(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QTemporaryDir aside;
    const QString copy = aside.path() + QStringLiteral("/log.sqlite");
    for (const char *suffix : {"", "-wal"})
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            QFile::copy(path + QLatin1String(suffix), copy + QLatin1String(suffix));
    // A log that cannot be read gives no rows, the same answer as a missing one.
    return readRows(copy).value_or(Rows{});
}

namespace {

const QString kLog = QStringLiteral("data/tidewell-log.sqlite");
const QString kBackupName = QStringLiteral("elsewhere/tidewell-log-2024-06-01.sqlite");
const QString kOtherBackup = QStringLiteral("elsewhere/pool-backup.sqlite");
const QString kCsv = QStringLiteral("elsewhere/pool-log.csv");

// Holds the recording by reference, so the Recording must outlive it. Paths stored in the
// Expectation are relative to root; at() and rel() convert between the two forms.
struct Run {
    QString root;
    Recording &rec;
    Expectation e;

    QString at(const QString &rel) const { return root + QLatin1Char('/') + rel; }
    QString rel(const QString &abs) const { return QDir(root).relativeFilePath(abs); }
    Rows rows(const QString &rel) const { return rowsAside(at(rel)); }
    // Returns false in every case, so that a command can end with "confirm(ok) || failed(...)" and
    // print only on failure.
    bool failed(const QString &what, const LogStatus &st) const
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(what), qPrintable(st.error));
        return false;
    }
};

// Spoils the header of a leaf page of rows in the file that the write-ahead
// log holds no newer copy of, so the log as SQLite reads it is damaged.
bool spoilPageOutsideTheWal(const QString &path)
{
    constexpr qint64 page = 4096;
    QSet<qint64> inWal;
    QFile wal(path + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly)) {
        const QByteArray w = wal.readAll();
        // A write-ahead log has a 32-byte header, then frames of a 24-byte header and one page;
        // each frame starts with its page number, big-endian. Frames therefore begin at 32, 4152
        // and so on, and an incomplete last one is ignored.
        for (qint64 at = 32; at + 24 + page <= w.size(); at += 24 + page)
            inWal << qFromBigEndian<quint32>(w.constData() + at);
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = f.readAll();
    // Pages count from 1, so page 2 starts at byte 4096. Page 1 is passed over because it opens
    // with the database's own header.
    for (qint64 n = 2; n * page <= bytes.size(); ++n) {
        // SQLite would read a page found in the write-ahead log from there, and damage to the
        // file's copy would go unseen. The byte 0x0d marks a leaf page of a table.
        if (inWal.contains(n) || bytes[(n - 1) * page] != 0x0d)
            continue;
        f.seek((n - 1) * page);
        // A leaf's header is eight bytes long, so twelve bytes cover it and the first two cell
        // pointers. One spoilt page is enough.
        return f.write(QByteArray(12, '\xff')) == 12;
    }
    std::fprintf(stderr, "no page to spoil outside the write-ahead log\n");
    return false;
}

// The set-up most commands start from: a log of a dozen entries, made and
// closed by an earlier run, and the user's other folder.
bool standardSetUp(Run &run)
{
    QDir().mkpath(run.at(QStringLiteral("elsewhere")));
    return seedLog(run.at(kLog), 1, 12);
}

// Runs `command` between the start of recording and the program's end;
// the log is open (read-write) before it when `warm`.
bool recorded(Run &run, bool warm, const std::function<bool(TestLog &)> &command)
{
    run.e.log = kLog;
    // Taken before the command runs, because some commands copy run.e.before into the copies they
    // expect.
    run.e.before = run.rows(kLog);
    {
        // The inner scope destroys the log before end(), so whatever closing it does to the files
        // falls inside the recording.
        TestLog log(run.at(kLog));
        // Opening here keeps the work of opening out of the recording; when not warm, it is part
        // of what the command does.
        if (warm && !log.openForWriting().ok())
            return false;
        run.rec.begin();
        if (!command(log))
            return false;
    }
    run.rec.end();
    run.e.after = run.rows(kLog);
    return true;
}

const LogReadings kReadings{QStringLiteral("7.6"), QStringLiteral("84"), QStringLiteral("320"),
                            QStringLiteral("105")};
const QDateTime kNow(QDate(2024, 6, 1), QTime(9, 30), Qt::UTC);

bool runCommand(const QString &name, Run &run)
{
    const auto confirm = [&run](bool ok) {
        // The mark is set as soon as the call has reported success, while the log is still open,
        // so it separates the command's own work from the closing that follows.
        if (ok)
            run.rec.mark("confirmed");
        return ok;
    };
    const auto append = [&](TestLog &log) {
        const auto added = log.append(kReadings, QStringLiteral("A new test"), kNow);
        return confirm(added.ok()) || run.failed(QStringLiteral("append"), added);
    };

    // Handled ahead of standardSetUp(), which would already have made the log and its folder. The
    // rows before are therefore empty.
    if (name == QLatin1String("first-append")) {
        QDir().mkpath(run.at(QStringLiteral("elsewhere")));
        return recorded(run, false, append);
    }
    if (!standardSetUp(run))
        return false;
    if (name == QLatin1String("append"))
        return recorded(run, false, append);
    if (name == QLatin1String("append-again"))
        return recorded(run, true, append);
    // The entry as a window shows it, read before the recording.
    const auto shown = [&](qint64 id) { return TestLog(run.at(kLog)).entry(id).value; };
    // The capture entry = shown(5) is evaluated while the arguments are built, before recorded()
    // starts, and the log it opens is closed again by then. This relies on ids in a new log
    // matching the entry indexes.
    if (name == QLatin1String("delete"))
        return recorded(run, true, [&, entry = shown(5)](TestLog &log) {
            const LogStatus st = log.remove(entry);
            return confirm(st.ok()) || run.failed(name, st);
        });
    if (name == QLatin1String("edit"))
        return recorded(run, true, [&, entry = shown(4)](TestLog &log) {
            LogEntry changed = seasonEntry(4);
            changed.id = 4;
            changed.readings.ph = QStringLiteral("7.9");
            // Moves the test from 11:00 to 10:30 on 2 May, still after entry 3 at 04:00, so the
            // order of entries is unchanged.
            changed.testedAt = changed.testedAt.addSecs(-1800);
            changed.comment = QStringLiteral("Entry 4, tested half an hour earlier");
            const auto st = log.updateEntry(entry, changed);
            return confirm(st.ok()) || run.failed(name, st);
        });
    // Entry 6 is the one with the very long comment, so this edit replaces an overflowing text
    // with a short one.
    if (name == QLatin1String("edit-comment"))
        return recorded(run, true, [&, entry = shown(6)](TestLog &log) {
            const LogStatus st = log.updateComment(entry, QStringLiteral("Cloudy after the storm"));
            return confirm(st.ok()) || run.failed(name, st);
        });
    if (name == QLatin1String("undo")) {
        LogEntry deleted;
        {
            // The delete happens in a log of its own, closed before the recording, so the rows
            // before already lack entry 3.
            TestLog log(run.at(kLog));
            const auto was = log.entry(3);
            if (!was.ok() || !log.remove(was.value).ok())
                return false;
            deleted = was.value;
        }
        return recorded(run, true, [&](TestLog &log) {
            const LogStatus st = log.putBack(std::nullopt, deleted);
            return confirm(st.ok()) || run.failed(name, st);
        });
    }
    if (name == QLatin1String("clear")) {
        // Five copies of earlier clears: the oldest goes once this one is kept.
        {
            TestLog log(run.at(kLog));
            // Fills the folder up to the number kept, so that the copy made by the clear is one
            // too many.
            for (int i = 0; i < kSafetyCopiesKept; ++i)
                if (!log.keepSafetyCopy(log.safetyCopyPath(kBeforeClear), kBeforeClear).ok())
                    return false;
        }
        return recorded(run, true, [&](TestLog &log) {
            const LogResult<LogTally> tally = log.tally();
            // Begun while the question is asked, as the window does.
            LogSafetyCopy copy(log.filePath(), log.safetyCopyPath(kBeforeClear));
            copy.start();
            const auto cleared = log.clearUpTo(tally.value.newestId, &copy);
            if (!confirm(cleared.ok()))
                return run.failed(name, cleared);
            // The copy must hold the rows from before the clear, not the emptied log.
            run.e.copies << Expectation::Copy{run.rel(copy.path()), run.e.before, false, std::nullopt};
            return true;
        });
    }
    if (name == QLatin1String("backup-new") || name == QLatin1String("backup-over")) {
        std::optional<Rows> old;
        if (name == QLatin1String("backup-over")) {
            if (!makeBackup(run.at(kBackupName), 1, 8))
                return false;
            // Read before the recording, since the command replaces this file; for backup-new, old
            // stays empty.
            old = run.rows(kBackupName);
        }
        // Set before recorded(), which assigns only log, before and after and so leaves these
        // alone.
        run.e.workFolders << QStringLiteral("elsewhere");
        run.e.nextBackup = kBackupName;
        return recorded(run, false, [&](TestLog &log) {
            const auto backed = log.backupTo(run.at(kBackupName));
            if (!confirm(backed.ok()))
                return run.failed(name, backed);
            run.e.copies << Expectation::Copy{kBackupName, run.e.before, true, old};
            return true;
        });
    }
    if (name == QLatin1String("restore") || name == QLatin1String("import-backup")) {
        // A backup of another pool's log; three of its entries equal three of this one's.
        if (!makeBackup(run.at(kOtherBackup), 10, 7))
            return false;
        const bool restore = name == QLatin1String("restore");
        return recorded(run, false, [&](TestLog &log) {
            auto from = log.openBackup(run.at(kOtherBackup));
            if (!from.ok() || !from.value)
                return run.failed(QStringLiteral("openBackup"), from);
            if (restore) {
                const auto restored = log.restoreFrom(*from.value);
                if (!confirm(restored.ok()))
                    return run.failed(name, restored);
                run.e.copies << Expectation::Copy{run.rel(restored.value.keptPath), run.e.before, false,
                                                  std::nullopt};
            } else {
                const auto imported = log.importFrom(*from.value);
                if (!confirm(imported.ok()))
                    return run.failed(name, imported);
            }
            // Done before the lambda returns, so that this clean-up is recorded too, after the
            // "confirmed" mark.
            from.value.reset();   // the checked copy of the backup goes
            return true;
        });
    }
    if (name == QLatin1String("set-aside")) {
        // A run killed with entries in the write-ahead log, and a page of
        // the file spoilt since.
        const QString log = run.at(kLog);
        // These thirty go in through a log closed at once, which gives the file row pages that the
        // write-ahead log of the next two entries need not repeat. spoilPageOutsideTheWal()
        // depends on finding such a page.
        if (!TestLog(log).appendAll(seasonEntries(13, 30)).ok())
            return false;
        {
            QTemporaryDir killed;
            {
                // The files are copied while this log is open, so the copy keeps a write-ahead log
                // as a killed run would leave it.
                TestLog open(log);
                if (!open.appendAll(seasonEntries(43, 2)).ok())
                    return false;
                for (const char *suffix : {"", "-wal"})
                    QFile::copy(log + QLatin1String(suffix), killed.path() + QStringLiteral("/log") + QLatin1String(suffix));
            }
            // QFile::copy does not overwrite, so each file is removed first. No -shm was saved, so
            // that copy does nothing and the file stays absent.
            for (const char *suffix : {"", "-wal", "-shm"}) {
                QFile::remove(log + QLatin1String(suffix));
                QFile::copy(killed.path() + QStringLiteral("/log") + QLatin1String(suffix), log + QLatin1String(suffix));
            }
        }
        if (!spoilPageOutsideTheWal(log))
            return false;
        const bool ok = recorded(run, false, [&](TestLog &log) {
            const auto added = log.append(kReadings, QStringLiteral("A new test"), kNow);
            // Success alone would not show that the damaged log was set aside, so a notice is
            // required as well.
            if (!confirm(added.ok() && !added.notice.isEmpty()))
                return run.failed(QStringLiteral("append to a damaged log"), added);
            return true;
        });
        // Has to follow recorded(), which assigns before itself.
        run.e.before = {};   // nothing in the damaged log can be read
        return ok;
    }
    if (name == QLatin1String("import-csv")) {
        // Entries 10 to 16, of which 10, 11 and 12 are already in the log.
        if (!writeCsv(run.at(kCsv), seasonEntries(10, 7)))
            return false;
        return recorded(run, false, [&](TestLog &log) {
            QFile f(run.at(kCsv));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const QByteArray bytes = f.readAll();
            const CsvImport read = readLogCsv(std::string_view(bytes.constData(), size_t(bytes.size())));
            // Any refused row fails the command, so the import that follows gets the whole file or
            // does not happen.
            if (!read.fileError.empty() || !read.refused.empty()) {
                std::fprintf(stderr, "the CSV file was refused\n");
                return false;
            }
            const auto imported = log.importRows(read.rows);
            return confirm(imported.ok()) || run.failed(name, imported);
        });
    }
    std::fprintf(stderr, "no command %s\n", qPrintable(name));
    return false;
}

} // namespace

// Returns 0 on success and 1 on failure, like an exit code. After a failed command no expectation
// file is written.
int recordCommand(const QString &name, const QString &root, Recording &rec, const QString &expectFile)
{
    Run run{root, rec, {}};
    if (!runCommand(name, run))
        return 1;
    // Written after the recording has ended, so this file is no part of it.
    QFile out(expectFile);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(QJsonDocument(run.e.toJson()).toJson()) < 0)
        return 1;
    return 0;
}

} // namespace tw::crash
