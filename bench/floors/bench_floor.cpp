// The floors the benchmark sets beside the program's figures: the least
// work SQLite (or the file system) needs for what a command does, on the
// same file, in a process of its own built the same way. Each prints the
// milliseconds it took, the file's open included, on one line.
//
//   bench_floor page <log> newest|oldest|comment|comment-middle <pages> <entries>
//        <pages> pages of 40 rows in that order, each read on from the last
//        one's end (comment-middle: on from the middle of the order, the
//        middle found before the clock starts)
//   bench_floor offset <log> <entries>   40 rows from OFFSET entries/2
//   bench_floor scan <log>               one pass over every test's readings
//   bench_floor backup <log> <copy>      sqlite3_backup, whole, synced
//   bench_floor vacuum <log> <copy>      VACUUM INTO
//   bench_floor copy <log> <copy>        the file copied (as cp does) and fsync
//   bench_floor insert-select <log> <from> entries|csv
//        the entries of <from> (a log, or the CSV's plain table t) added to
//        <log> by one INSERT … SELECT into the indexed table, committed
//   bench_floor insert-select-late <log> <from> entries|csv
//        the same with the indexes dropped first and built once after
//   bench_floor insert <log>             one entry added, committed (synced)
//   bench_floor update <log> <id>        one entry's comment and pH changed
//   bench_floor upgrade <log>            the entries counted and the count
//                                        stored in a new table, committed
// Writes use the log's own settings: WAL, synchronous FULL.
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "bench_floor: %s\n", what.c_str());
    std::exit(1);
}

sqlite3 *open(const char *path, bool write)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(std::string("cannot open ") + path);
    if (write)
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    return db;
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        fail(sql + ": " + (error ? error : "?"));
}

sqlite3_stmt *prepare(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        fail(sql + ": " + sqlite3_errmsg(db));
    return st;
}

// Every column of a row read as the list reads it (texts; nothing kept).
size_t touchRow(sqlite3_stmt *st)
{
    size_t bytes = 0;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        bytes += size_t(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) ? 1 : 0);
    return bytes;
}

const char *const kColumns = "id, tested_at, ph, temp, calcium, alkalinity, comment";

// The 40 rows after (key, id) in the order of `key` then id, read by a
// seek on the key's index: the rest of the key's run of rows, then the
// keys after it.
std::string pageAfter(const std::string &key, bool descending)
{
    const char *after = descending ? "<" : ">";
    const std::string direction = descending ? " DESC" : "";
    return std::string("SELECT * FROM (SELECT ") + kColumns + " FROM entries WHERE " + key + " = ?1 AND id " + after
        + " ?2 ORDER BY id" + direction + " LIMIT 40) UNION ALL SELECT * FROM (SELECT " + kColumns
        + " FROM entries WHERE " + key + " " + after + " ?1 ORDER BY " + key + direction + ", id" + direction
        + " LIMIT 40) LIMIT 40";
}

// `pages` pages, each after the last row of the one before; the key is
// column `keyColumn` of the rows.
size_t readPages(sqlite3_stmt *next, int pages, int keyColumn, std::string key, long long id)
{
    size_t bytes = 0;
    for (int p = 0; p < pages; ++p) {
        sqlite3_bind_text(next, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(next, 2, id);
        while (sqlite3_step(next) == SQLITE_ROW) {
            bytes += touchRow(next);
            id = sqlite3_column_int64(next, 0);
            key = reinterpret_cast<const char *>(sqlite3_column_text(next, keyColumn));
        }
        sqlite3_reset(next);
    }
    sqlite3_finalize(next);
    return bytes;
}

double page(const char *path, const std::string &order, int pages, long long entries)
{
    auto start = Clock::now();
    sqlite3 *db = open(path, false);
    size_t bytes = 0;
    if (order == "comment" || order == "comment-middle") {
        // From the start (every row is after ('', -1)), or on from the
        // middle of the order, where the list already is (not timed).
        std::string comment;
        long long id = -1;
        if (order == "comment-middle") {
            sqlite3_stmt *middle = prepare(db, std::string("SELECT comment, id FROM entries ORDER BY comment "
                                                           "COLLATE NOCASE, id LIMIT 1 OFFSET ")
                                                   + std::to_string(entries / 2));
            if (sqlite3_step(middle) == SQLITE_ROW) {
                comment = reinterpret_cast<const char *>(sqlite3_column_text(middle, 0));
                id = sqlite3_column_int64(middle, 1);
            }
            sqlite3_finalize(middle);
            start = Clock::now();
        }
        bytes = readPages(prepare(db, pageAfter("comment COLLATE NOCASE", false)), pages, 6, comment, id);
    } else {
        const bool newest = order == "newest";
        bytes = readPages(prepare(db, pageAfter("tested_at", newest)), pages, 1, newest ? "9999" : "",
                          newest ? 0 : -1);
    }
    sqlite3_close(db);
    if (bytes == 0)
        fail("no rows read");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double offset(const char *path, long long entries)
{
    const auto start = Clock::now();
    sqlite3 *db = open(path, false);
    sqlite3_stmt *st = prepare(db, std::string("SELECT ") + kColumns
                                       + " FROM entries ORDER BY tested_at DESC, id DESC LIMIT 40 OFFSET "
                                       + std::to_string(entries / 2));
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        bytes += touchRow(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (bytes == 0)
        fail("no rows read");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The readings' numbers and each test's time, in one pass, in C: what a
// chart of every test needs from the file.
double scan(const char *path)
{
    const auto start = Clock::now();
    sqlite3 *db = open(path, false);
    sqlite3_stmt *st = prepare(db, "SELECT id, tested_at, ph_value, temp_value, calcium_value, "
                                   "alkalinity_value FROM entries");
    double sum = 0;
    long long rows = 0, seconds = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        // yyyy-MM-ddTHH:mm:ssZ read by its fixed places, as seconds of the day.
        if (t && std::strlen(t) >= 19)
            seconds += ((t[11] - '0') * 10 + (t[12] - '0')) * 3600 + ((t[14] - '0') * 10 + (t[15] - '0')) * 60;
        sum += sqlite3_column_double(st, 2) + sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4)
            + sqlite3_column_double(st, 5) + double(sqlite3_column_int64(st, 0));
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rows == 0 || sum == 0 || seconds < 0)
        fail("no rows read");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double backup(const char *from, const char *to)
{
    const auto start = Clock::now();
    sqlite3 *source = open(from, false);
    sqlite3 *target = nullptr;
    if (sqlite3_open(to, &target) != SQLITE_OK)
        fail(std::string("cannot make ") + to);
    sqlite3_backup *copy = sqlite3_backup_init(target, "main", source, "main");
    if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE)
        fail(std::string("backup: ") + sqlite3_errmsg(target));
    sqlite3_backup_finish(copy);
    sqlite3_close(target);
    sqlite3_close(source);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double vacuumInto(const char *from, const char *to)
{
    const auto start = Clock::now();
    sqlite3 *db = open(from, false);
    sqlite3_stmt *st = prepare(db, "VACUUM INTO ?1");
    sqlite3_bind_text(st, 1, to, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        fail(std::string("VACUUM INTO: ") + sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double copyFile(const char *from, const char *to)
{
    const auto start = Clock::now();
    const int in = ::open(from, O_RDONLY);
    const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (in < 0 || out < 0)
        fail(std::string("cannot copy ") + from + ": " + std::strerror(errno));
    struct stat st{};
    fstat(in, &st);
    off_t left = st.st_size;
    // copy_file_range first, as cp does; a plain read and write where the
    // file system cannot.
    while (left > 0) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        if (n <= 0)
            break;
        left -= n;
    }
    if (left > 0) {
        std::vector<char> buffer(1 << 20);
        lseek(in, st.st_size - left, SEEK_SET);
        lseek(out, st.st_size - left, SEEK_SET);
        for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;)
            if (write(out, buffer.data(), size_t(n)) != n)
                fail("short write");
    }
    if (fsync(out) != 0)
        fail("fsync failed");
    close(in);
    close(out);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> column(sqlite3 *db, const char *sql)
{
    std::vector<std::string> out;
    sqlite3_stmt *st = prepare(db, sql);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

double insertSelect(const char *log, const char *from, const std::string &kind, bool indexesAfter)
{
    sqlite3 *db = open(log, true);
    // Not timed: the counter's triggers go, as any bulk change of the
    // program's makes them go; the indexes' definitions are read.
    for (const std::string &trigger : column(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'"))
        exec(db, "DROP TRIGGER \"" + trigger + "\"");
    const std::vector<std::string> indexes =
        column(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    const std::vector<std::string> names =
        column(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    const std::string select = kind == "csv"
        ? "SELECT \"Date & Time\", pH, Temp, CH, TA, CAST(pH AS REAL), CAST(Temp AS REAL), CAST(CH AS REAL), "
          "CAST(TA AS REAL), Comments FROM incoming.t"
        : "SELECT tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
          "alkalinity_value, comment FROM incoming.entries";
    const auto start = Clock::now();
    sqlite3_stmt *attach = prepare(db, "ATTACH ?1 AS incoming");
    sqlite3_bind_text(attach, 1, from, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(attach) != SQLITE_DONE)
        fail(std::string("ATTACH: ") + sqlite3_errmsg(db));
    sqlite3_finalize(attach);
    exec(db, "BEGIN IMMEDIATE");
    if (indexesAfter)
        for (const std::string &name : names)
            exec(db, "DROP INDEX \"" + name + "\"");
    exec(db, "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
             "calcium_value, alkalinity_value, comment) " + select);
    if (indexesAfter)
        for (const std::string &sql : indexes)
            exec(db, sql);
    exec(db, "COMMIT");
    exec(db, "DETACH incoming");
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double oneWrite(const char *log, const std::string &sql)
{
    const auto start = Clock::now();
    sqlite3 *db = open(log, true);
    exec(db, "BEGIN IMMEDIATE");
    exec(db, sql);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string op = argc > 1 ? argv[1] : "";
    const auto need = [&](int n) {
        if (argc < n + 2)
            fail("usage: see the top of bench/floors/bench_floor.cpp");
    };
    double ms = 0;
    if (op == "page") {
        need(4);
        ms = page(argv[2], argv[3], std::atoi(argv[4]), std::atoll(argv[5]));
    } else if (op == "offset") {
        need(2);
        ms = offset(argv[2], std::atoll(argv[3]));
    } else if (op == "scan") {
        need(1);
        ms = scan(argv[2]);
    } else if (op == "backup") {
        need(2);
        ms = backup(argv[2], argv[3]);
    } else if (op == "vacuum") {
        need(2);
        ms = vacuumInto(argv[2], argv[3]);
    } else if (op == "copy") {
        need(2);
        ms = copyFile(argv[2], argv[3]);
    } else if (op == "insert-select" || op == "insert-select-late") {
        need(3);
        ms = insertSelect(argv[2], argv[3], argv[4], op == "insert-select-late");
    } else if (op == "insert") {
        need(1);
        ms = oneWrite(argv[2], "INSERT INTO entries (tested_at, ph, temp, calcium, alkalinity, ph_value, "
                               "temp_value, calcium_value, alkalinity_value, comment) VALUES "
                               "('2026-12-01T08:00:00Z', '7.5', '80', '350', '110', 7.5, 80, 350, 110, "
                               "'first of the run')");
    } else if (op == "update") {
        need(2);
        ms = oneWrite(argv[2], std::string("UPDATE entries SET comment = comment || ' (edited)', ph = '7.6', "
                                           "ph_value = 7.6 WHERE id = ")
                                   + std::to_string(std::atoll(argv[3])));
    } else if (op == "upgrade") {
        need(1);
        ms = oneWrite(argv[2], "CREATE TABLE entries_counted (one INTEGER PRIMARY KEY, n INTEGER NOT NULL); "
                               "INSERT INTO entries_counted SELECT 1, count(*) FROM entries");
    } else {
        fail("unknown floor " + op);
    }
    std::printf("%.3f\n", ms);
    return 0;
}
