// The benchmark's test logs, written straight through SQLite: a log of N
// entries of one kind, with the tables, indexes and pragmas of a log the
// program makes itself (read off a fresh one made by TestLog, so they follow
// the program's schema; the entry counter the program adds itself, as it
// does to a log an earlier Tidewell made), and beside it what the commands
// read: a backup made by TestLog::backupTo, the CSV file the program's
// export writes, and the log as it was before the counter. A folder is made
// once and kept while its stamp (this generator's version, the schema, the
// kind and the size) still matches and its files are as they were left.
//
//   make_logs <folder> typical|distinct <entries>
//
// typical:  tests as people record them: a few thousand distinct sets of
//           readings, half the comments empty and the rest a few dozen
//           phrases, weekly tests (one every ten minutes at 1,000,000).
// distinct: every test different: its readings, time and comment are its
//           own, and the comments' order has nothing to do with the times'.
#include "log/TestLog.h"
#include "ui/logmodule/CsvExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Changes whenever what is written here changes, so older logs are made again.
constexpr const char *kGeneratorVersion = "tidewell bench logs 2";
// The newest test of every log: in the past, and the same from run to run.
constexpr qint64 kNewestTest = 1795996800;   // 2026-12-01T00:00:00Z
constexpr qint64 kWeek = 7 * 24 * 3600;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "make_logs: %s\n", what.c_str());
    std::exit(1);
}

quint64 mix(quint64 x)   // splitmix64: the same stream on every machine
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

void removeWithJournals(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("cannot sync " + path.toStdString());
    ::close(fd);
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        fail(sql + ": " + (error ? error : "?"));
}

// The schema of a log as the program makes it: the pragmas that shape the
// file, its tables (the AUTOINCREMENT counters aside, which SQLite makes
// itself, and the entry counter, which the program makes: see main) and
// indexes; `text` is all of it, every CREATE in sqlite_master.
struct Schema {
    std::vector<std::string> tables, indexes;
    std::string pragmas, text;
};

Schema programSchema(const QString &scratch)
{
    const QString path = scratch + QStringLiteral("/schema/tidewell-log.sqlite");
    QDir(scratch + QStringLiteral("/schema")).removeRecursively();
    {
        tw::TestLog log(path);
        if (!log.openForWriting().ok())
            fail("the program could not make a log to read its schema from");
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail("cannot read the program's new log");
    Schema schema;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        const std::string sql = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
        schema.text += sql + ";\n";
        if (type == "table" && name != "sqlite_sequence" && name != "entries_count")
            schema.tables.push_back(sql);
        else if (type == "index")
            schema.indexes.push_back(sql);
    }
    sqlite3_finalize(st);
    // In the order a new file takes them: the page size and the encoding
    // before anything is written.
    for (const char *pragma : {"page_size", "auto_vacuum", "encoding", "application_id", "user_version",
                               "journal_mode"}) {
        sqlite3_prepare_v2(db, (std::string("PRAGMA ") + pragma).c_str(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            schema.pragmas += std::string("PRAGMA ") + pragma + " = '"
                + reinterpret_cast<const char *>(sqlite3_column_text(st, 0)) + "';\n";
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    QDir(scratch + QStringLiteral("/schema")).removeRecursively();
    schema.text = schema.pragmas + schema.text;
    if (schema.tables.empty() || schema.text.find("entries_count") == std::string::npos)
        fail("the program's new log has no entries table or no counter");
    return schema;
}

std::string isoTime(qint64 secs)   // as the log stores a time
{
    const std::time_t t = std::time_t(secs);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Entry {
    qint64 testedAt = 0;
    std::string ph, temp, calcium, alkalinity, comment;
};

const char *const kPhrases[] = {
    "Weekly test", "After rain", "Shocked the pool", "Added 2 lb of baking soda",
    "Cloudy water, brushed the walls", "Added 1 gal of liquid chlorine", "Backwashed the filter",
    "Pool party yesterday", "Added 250 g of sodium bicarbonate", "Cleaned the skimmer baskets",
    "Heater on", "Heater off for the season", "Topped up with hose water", "Algae in the corners",
    "Added muriatic acid, 16 oz", "Test strips, not the kit", "New test kit", "Opened the pool",
    "Closing the pool for winter", "Leaves everywhere after the storm", "Added stabilizer",
    "Vacuumed", "Water a bit green", "Pump ran all night",
};
constexpr int kPhraseCount = int(sizeof kPhrases / sizeof *kPhrases);

// As pool owners record them; the same seed gives the same log.
Entry typicalEntry(qint64 i, qint64 count)
{
    const qint64 step = std::min<qint64>(kWeek, 600 * 1000000 / std::max<qint64>(count, 1));
    const quint64 h = mix(quint64(i));
    Entry e;
    e.testedAt = kNewestTest - (count - 1 - i) * step - qint64(h % 240);
    e.ph = fixed(7.0 + double((h >> 8) % 9) / 10.0, 1);
    e.temp = std::to_string(72 + (h >> 16) % 17);
    e.calcium = std::to_string(200 + 10 * ((h >> 24) % 21));
    e.alkalinity = std::to_string(80 + 10 * ((h >> 32) % 6));
    const quint64 c = (h >> 40) % (2 * kPhraseCount);
    if (c >= quint64(kPhraseCount))
        e.comment = kPhrases[c - kPhraseCount];
    return e;
}

const char *const kWords[] = {"alkalinity", "brushed", "chlorine", "cloudy", "dosed", "evening",
                              "filter", "green", "heater", "leaves", "morning", "pump", "rain",
                              "skimmer", "sunny", "topped", "up", "vacuumed", "windy", "zeolite"};

// Every reading, time and comment its own: the readings are spread over
// their range by four unrelated permutations of the tests, printed finely
// enough to differ; the comments start with words in no order.
Entry distinctEntry(qint64 i, qint64 count)
{
    const qint64 step = std::min<qint64>(kWeek, 600 * 1000000 / std::max<qint64>(count, 1));
    const quint64 h = mix(quint64(i) + 0x5151);
    const auto spread = [&](quint64 multiplier, quint64 offset) {
        // multiplier is odd and large, count at most a few million: a
        // permutation of 0..count-1 whenever gcd(multiplier, count) = 1.
        quint64 m = multiplier;
        while (std::gcd(m, quint64(count)) != 1)
            m += 2;
        return double((m * quint64(i) + offset) % quint64(count)) / double(count);
    };
    Entry e;
    e.testedAt = kNewestTest - (count - 1 - i) * step - qint64(h % 239);
    e.ph = fixed(6.8 + 1.4 * spread(1000003, 17), 7);
    e.temp = fixed(60 + 40 * spread(7368787, 101), 6);
    e.calcium = fixed(150 + 450 * spread(2750159, 7), 4);
    e.alkalinity = fixed(60 + 120 * spread(5800079, 3), 4);
    std::string comment;
    const int words = 2 + int(h % 14);
    for (int w = 0; w < words; ++w)
        comment += std::string(w ? " " : "") + kWords[mix(h + quint64(w)) % 20];
    char tag[64];
    std::snprintf(tag, sizeof tag, ", test %lld (%016llx)", static_cast<long long>(i),
                  static_cast<unsigned long long>(h));
    comment += tag;
    comment[0] = char(std::toupper(static_cast<unsigned char>(comment[0])));
    e.comment = comment;
    return e;
}

void writeLog(const QString &path, const Schema &schema, bool distinct, qint64 count)
{
    removeWithJournals(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        fail("cannot make " + path.toStdString());
    exec(db, schema.pragmas);   // page size and the rest before the first table
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, "BEGIN");
    for (const std::string &sql : schema.tables)
        exec(db, sql);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO entries (id, tested_at, ph, temp, calcium, alkalinity, ph_value, "
                           "temp_value, calcium_value, alkalinity_value, comment) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr)
        != SQLITE_OK)
        fail(std::string("the entries table is not as expected: ") + sqlite3_errmsg(db));
    for (qint64 i = 0; i < count; ++i) {
        const Entry e = distinct ? distinctEntry(i, count) : typicalEntry(i, count);
        const std::string when = isoTime(e.testedAt);
        sqlite3_bind_int64(insert, 1, i + 1);
        sqlite3_bind_text(insert, 2, when.c_str(), -1, SQLITE_TRANSIENT);
        int column = 3;
        for (const std::string *text : {&e.ph, &e.temp, &e.calcium, &e.alkalinity})
            sqlite3_bind_text(insert, column++, text->c_str(), -1, SQLITE_TRANSIENT);
        for (const std::string *text : {&e.ph, &e.temp, &e.calcium, &e.alkalinity})
            sqlite3_bind_double(insert, column++, std::strtod(text->c_str(), nullptr));
        sqlite3_bind_text(insert, 11, e.comment.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail(std::string("insert: ") + sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Indexes built once over the rows, as a bulk load does; the file is
    // the same as one whose indexes grew row by row.
    for (const std::string &sql : schema.indexes)
        exec(db, sql);
    exec(db, "COMMIT");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    syncFile(path);
}

bool hasCounter(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    const bool found = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'entries_count'", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return found;
}

// The files as they were left: a log a command wrote to (it never should)
// is made again.
QString fingerprint(const QString &dir, const QString &logPath)
{
    QString out;
    for (const QString &path : {logPath, dir + QStringLiteral("/backup.sqlite"), dir + QStringLiteral("/export.csv"),
                                dir + QStringLiteral("/nocounter.sqlite")}) {
        struct stat st{};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        out += QStringLiteral("%1 %2 %3.%4\n")
                   .arg(QFileInfo(path).fileName())
                   .arg(qint64(st.st_size))
                   .arg(qint64(st.st_mtim.tv_sec))
                   .arg(qint64(st.st_mtim.tv_nsec));
    }
    return out;
}

QString readStamp(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 || (qstrcmp(argv[2], "typical") != 0 && qstrcmp(argv[2], "distinct") != 0))
        fail("usage: make_logs <folder> typical|distinct <entries>");
    const QString root = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const bool distinct = qstrcmp(argv[2], "distinct") == 0;
    const qint64 count = std::atoll(argv[3]);
    if (count < 1)
        fail("a log needs at least one entry");
    QDir().mkpath(root);

    const Schema schema = programSchema(root);
    const QString stamp = QStringLiteral("%1\n%2 %3 entries\nSQLite %4\n%5")
                              .arg(QLatin1String(kGeneratorVersion), QLatin1String(argv[2]))
                              .arg(count)
                              .arg(QLatin1String(sqlite3_libversion()), QString::fromStdString(schema.text));
    const QString dir = root + QStringLiteral("/%1-%2").arg(QLatin1String(argv[2])).arg(count);
    const QString stampPath = dir + QStringLiteral("/stamp");
    const QString logDir = dir + QStringLiteral("/home/.local/share/Tidewell/Tidewell");
    const QString logPath = logDir + QStringLiteral("/tidewell-log.sqlite");
    const QString was = readStamp(stampPath);
    if (was == stamp + fingerprint(dir, logPath))
        return 0;
    if (was.startsWith(stamp))
        std::fprintf(stderr, "make_logs: the %s log of %lld entries changed since it was made\n", argv[2],
                     static_cast<long long>(count));

    std::fprintf(stderr, "make_logs: writing the %s log of %lld entries\n", argv[2], static_cast<long long>(count));
    QDir(dir).removeRecursively();
    QDir().mkpath(logDir);
    writeLog(logPath, schema, distinct, count);
    // Without its counter, as an earlier Tidewell left a log; the program
    // then makes the counter itself, as it does for such a log, the first
    // time it opens it for writing.
    const QString withoutCounter = dir + QStringLiteral("/nocounter.sqlite");
    if (!QFile::copy(logPath, withoutCounter))
        fail("cannot copy the log to " + withoutCounter.toStdString());
    syncFile(withoutCounter);
    {
        tw::TestLog log(logPath);
        if (!log.openForWriting().ok())
            fail("the program cannot open the log written for writing");
    }
    if (!hasCounter(logPath))
        fail("the program did not add its entry counter to the log written");

    // Read back by the program, and the files made from the log by it.
    {
        tw::TestLog log(logPath);
        if (!log.openForReading().ok() || log.count().value != count)
            fail("the program does not read the log written as holding every entry");
        const tw::LogResult<tw::LogBackedUp> backup = log.backupTo(dir + QStringLiteral("/backup.sqlite"));
        if (!backup.ok() || backup.value.entries != count)
            fail("the program's backup of the log failed");
        const tw::ui::CsvExportResult csv = tw::ui::writeCsvFile(dir + QStringLiteral("/export.csv"), log);
        if (!csv.error.isEmpty() || csv.rows != count)
            fail("the program's CSV export of the log failed");
    }
    {   // the counter's pages in the file itself, no journal beside it
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(logPath).constData(), &db);
        exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
    }
    for (const char *journal : {"-wal", "-shm"})
        QFile::remove(logPath + QLatin1String(journal));
    syncFile(logPath);

    QFile out(stampPath);
    if (!out.open(QIODevice::WriteOnly) || out.write((stamp + fingerprint(dir, logPath)).toUtf8()) < 0 || !out.flush())
        fail("cannot write " + stampPath.toStdString());
    return 0;
}
