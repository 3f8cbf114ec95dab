// What the judging of a copy (BackupJudge.cpp), the comparing of its
// indexes (IndexCheck.cpp) and the making of it exactly a log of ours
// (CopyExact.cpp) share: the entries' columns as they are read, a
// connection for a file that may be hostile, statements and rows read
// through SQLite's interface, the fingerprint of an index's pairs, and
// parts run on as many threads as there are cores.
#pragma once

#include "log/SqliteConnection.h"

#include <QString>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tw {

namespace judging {

// The columns of an entry as the judging reads them, in this order.
enum Column { Id, TestedAt, Ph, Temp, Calcium, Alkalinity, PhValue, TempValue, CalciumValue, AlkalinityValue, Comment };
// The keys of the entries' indexes, in LogSchema::indexes() order.
constexpr int kIndexKeys[] = {TestedAt, PhValue, TempValue, CalciumValue, AlkalinityValue, Comment};
constexpr size_t kIndexCount = std::size(kIndexKeys);

// Stops a statement of the judging when the user stops or another part of
// the judging has failed.
struct Stopper {
    const std::atomic<bool> &asked;
    std::atomic<bool> failed{false};
    bool operator()() const { return asked || failed; }
};

inline int stopStatement(void *stopper)
{
    return (*static_cast<const Stopper *>(stopper))() ? 1 : 0;
}

// A connection for a file that may be hostile: nothing of the file's own
// runs (no view, no trigger, no function it names), and it stops when asked.
inline void guard(SqliteConnection &c, const Stopper &stop)
{
    sqlite3 *db = c.handle();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_progress_handler(db, 1000, stopStatement, const_cast<Stopper *>(&stop));
}

class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr); }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    // A row; false at the end or on a failure (rc() tells).
    bool next()
    {
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW)
            return false;
        m_rc = sqlite3_step(m_st);
        return m_rc == SQLITE_ROW;
    }
    int rc() const { return m_rc == SQLITE_DONE || m_rc == SQLITE_ROW ? SQLITE_OK : m_rc; }
    int type(int c) const { return sqlite3_column_type(m_st, c); }
    qint64 integer(int c) const { return sqlite3_column_int64(m_st, c); }
    double real(int c) const { return sqlite3_column_double(m_st, c); }
    std::string_view text(int c) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, c));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_st, c))) : std::string_view();
    }
    QString qtext(int c) const
    {
        const std::string_view t = text(c);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }

private:
    sqlite3_stmt *m_st = nullptr;
    int m_rc = SQLITE_OK;
};

// The arguments of a function SQLite calls for each row, read as a
// statement's columns are.
class ValueRow {
public:
    explicit ValueRow(sqlite3_value **values) : m_values(values) {}
    int type(int c) const { return sqlite3_value_type(m_values[c]); }
    qint64 integer(int c) const { return sqlite3_value_int64(m_values[c]); }
    double real(int c) const { return sqlite3_value_double(m_values[c]); }
    std::string_view text(int c) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(m_values[c]));
        return p ? std::string_view(p, size_t(sqlite3_value_bytes(m_values[c]))) : std::string_view();
    }

private:
    sqlite3_value **m_values;
};

// An order-independent fingerprint of a set of (entry, key) pairs, keyed
// afresh for every judging, so that an index holding other pairs than its
// table cannot be made to match it.
class PairSum {
public:
    PairSum() = default;
    explicit PairSum(const std::array<quint64, 3> &key) : m_key(key) {}
    void add(qint64 id, quint64 keyHash)
    {
        m_a += mix(quint64(id) ^ m_key[0], keyHash);
        m_b += mix(quint64(id) ^ m_key[1], keyHash ^ m_key[2]);
        ++m_n;
    }
    bool operator==(const PairSum &o) const { return m_a == o.m_a && m_b == o.m_b && m_n == o.m_n; }
    PairSum &operator+=(const PairSum &o)
    {
        m_a += o.m_a;
        m_b += o.m_b;
        m_n += o.m_n;
        return *this;
    }

    static quint64 mix(quint64 x, quint64 y)
    {
        x ^= y * 0x9E3779B97F4A7C15ull;
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

private:
    std::array<quint64, 3> m_key{};
    quint64 m_a = 0, m_b = 0, m_n = 0;
};

// Bytes hashed eight at a time.
inline quint64 bytesHash(std::string_view t, quint64 seed)
{
    quint64 h = seed ^ (quint64(t.size()) * 0x9E3779B97F4A7C15ull);
    size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        quint64 w = 0;
        std::memcpy(&w, t.data() + i, 8);
        h = PairSum::mix(h, w);
    }
    quint64 w = 0;
    std::memcpy(&w, t.data() + i, t.size() - i);
    return PairSum::mix(h, w ^ 1);
}

// A key as an index holds it: the text's bytes, or the number (an index
// may keep a whole real as an integer; -0 is 0).
template <typename Row>
quint64 keyHash(const Row &q, int c, quint64 seed)
{
    if (q.type(c) == SQLITE_TEXT)
        return bytesHash(q.text(c), seed);
    double v = q.real(c);
    if (v == 0)
        v = 0;
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return PairSum::mix(bits ^ seed, 2);
}

// Entries worth a thread of the judging's own.
inline constexpr qint64 kEntriesPerThread = 50000;
// The cores this process may run on (taskset narrows them).
int usableCores();
// Parts, each on a connection of its own, taken in turn by as many threads
// as there are cores to run them (the longest first), or `spare` fewer, or
// no more than `most` (0: any).
void runTogether(const std::vector<std::function<void()>> &parts, int spare = 0, int most = 0);
// A connection of the judging's on `copy`, one thread's alone.
std::unique_ptr<SqliteConnection> judgingConnection(const QString &copy, const Stopper &stop);
// The final step of the aggregate functions the judging has SQLite call.
void noResult(sqlite3_context *context);

} // namespace judging

// The copy's entries as its indexes should hold them (BackupJudge.h).
struct IndexFingerprints {
    std::array<quint64, 3> key{};
    quint64 seed = 0;
    std::array<bool, judging::kIndexCount> kept{};   // the indexes judged ours, as the copy had them
    std::vector<judging::PairSum> byTable;
    qint64 entries = 0;
};

} // namespace tw
