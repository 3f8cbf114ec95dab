#include "log/BackupJudge.h"

#include "log/LogFile.h"
#include "log/LogSchema.h"
#include "log/LogTypes.h"
#include "log/SqliteConnection.h"

#include "core/Chemistry.h"
#include "core/Csv.h"
#include "core/EntryRules.h"
#include "core/LooseValue.h"
#include "core/StoredTime.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace tw {

namespace {

// The columns read from every entry, in this order.
const char *const kSelectEntries =
    "SELECT id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, calcium_value, "
    "alkalinity_value, comment FROM entries";
enum Column { Id, TestedAt, Ph, Temp, Calcium, Alkalinity, PhValue, TempValue, CalciumValue, AlkalinityValue, Comment };
// The readings in the log's order, and their names as the log's columns give them.
constexpr int kReadingColumns[] = {Ph, Temp, Calcium, Alkalinity};
const char *readingName(int i)
{
    return kCsvColumnTitles[i + 1];
}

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

int stopStatement(void *stopper)
{
    return (*static_cast<const Stopper *>(stopper))() ? 1 : 0;
}

// A connection for a file that may be hostile: nothing of the file's own
// runs (no view, no trigger, no function it names), and it stops when asked.
void guard(SqliteConnection &c, const Stopper &stop)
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

// An order-independent fingerprint of a set of (entry, key) pairs, keyed
// afresh for every judging, so that an index holding other pairs than its
// table cannot be made to match it.
class PairSum {
public:
    explicit PairSum(const std::array<quint64, 3> &key) : m_key(key) {}
    void add(qint64 id, quint64 keyHash)
    {
        m_a += mix(quint64(id) ^ m_key[0], keyHash);
        m_b += mix(quint64(id) ^ m_key[1], keyHash ^ m_key[2]);
        ++m_n;
    }
    bool operator==(const PairSum &o) const { return m_a == o.m_a && m_b == o.m_b && m_n == o.m_n; }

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
    std::array<quint64, 3> m_key;
    quint64 m_a = 0, m_b = 0, m_n = 0;
};

// A key as an index holds it: the text's bytes, or the number (an index
// may keep a whole real as an integer; -0 is 0).
quint64 keyHash(const Statement &q, int c, quint64 seed)
{
    if (q.type(c) == SQLITE_TEXT) {
        quint64 h = seed ^ 0xcbf29ce484222325ull;
        for (const char ch : q.text(c))
            h = (h ^ quint64(quint8(ch))) * 0x100000001b3ull;
        return PairSum::mix(h, 1);
    }
    double v = q.real(c);
    if (v == 0)
        v = 0;
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return PairSum::mix(bits ^ seed, 2);
}

// SQLite's NOCASE: ASCII letters folded, then the shorter first.
int compareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? quint8(c - 'A' + 'a') : quint8(c); };
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int compareBinary(std::string_view a, std::string_view b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c ? c : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Text as Tidewell writes it: UTF-8, each character in its shortest form.
bool isUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const quint8 c = quint8(s[i]);
        const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + size_t(more) >= s.size())
            return false;
        quint32 cp = more == 0 ? c : c & (0x3fu >> more);
        for (int k = 1; k <= more; ++k) {
            const quint8 cc = quint8(s[i + size_t(k)]);
            if ((cc >> 6) != 2)
                return false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        constexpr quint32 lowest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < lowest[more] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

QString shownText(std::string_view t)
{
    QString s = QString::fromUtf8(t.data(), qsizetype(std::min<size_t>(t.size(), 60)));
    if (t.size() > 60)
        s += QStringLiteral("\u2026");
    return s;
}

// Why an entry is not as Append writes it; empty when it is.
QString whyNotAsWritten(const Statement &q, qint64 now)
{
    auto isNumber = [&](int c) { return q.type(c) == SQLITE_FLOAT || q.type(c) == SQLITE_INTEGER; };
    if (q.type(Id) != SQLITE_INTEGER)
        return QStringLiteral("its number is not a whole number");
    if (q.type(TestedAt) != SQLITE_TEXT)
        return QStringLiteral("its time is not kept as text");
    const std::optional<StoredTime> time = StoredTime::parse(q.text(TestedAt));
    if (!time)
        return QStringLiteral("its time is kept as \"%1\", not in the form Tidewell keeps times")
            .arg(shownText(q.text(TestedAt)));
    if (isInTheFuture(time->seconds(), now))
        return QStringLiteral("its time, %1, is later than now, and no test can have been made in the future")
            .arg(localTestTime(QDateTime::fromSecsSinceEpoch(time->seconds(), Qt::UTC)));
    std::string texts[4];
    for (int i = 0; i < 4; ++i) {
        if (q.type(kReadingColumns[i]) != SQLITE_TEXT || !isNumber(kReadingColumns[i] + 4))
            return QStringLiteral("its %1 reading is not kept as Tidewell keeps readings").arg(QLatin1String(readingName(i)));
        texts[i] = std::string(q.text(kReadingColumns[i]));
    }
    // The gate is the Chemistry tab's own; the words name the reading.
    if (const std::optional<Message> refused = checkReadings({texts[0], texts[1], texts[2], texts[3]})) {
        for (int i = 0; i < 4; ++i) {
            const QString name = QLatin1String(readingName(i));
            if (texts[i].empty())
                return QStringLiteral("its %1 reading is empty").arg(name);
            if (!parseNumber(texts[i]))
                return QStringLiteral("its %1 reading \"%2\" is not a number").arg(name, shownText(texts[i]));
        }
        if (const std::optional<double> ph = parseNumber(texts[0]); ph && (*ph < 0 || *ph > 14))
            return QStringLiteral("its pH reading %1 is outside the pH scale of 0 to 14").arg(shownText(texts[0]));
        return QString::fromStdString(refused->text);
    }
    for (int i = 0; i < 4; ++i)
        if (q.real(kReadingColumns[i] + 4) != *parseNumber(texts[i]))
            return QStringLiteral("the number kept with its %1 reading, %2, is not the reading's own")
                .arg(QLatin1String(readingName(i)), QString::number(q.real(kReadingColumns[i] + 4), 'g', 17));
    if (q.type(Comment) != SQLITE_TEXT)
        return QStringLiteral("its comment is not kept as text");
    if (!isUtf8(q.text(Comment)))
        return QStringLiteral("its comment is not text as Tidewell writes it (not UTF-8)");
    if (const size_t length = commentLength(q.text(Comment)); length > kCommentLimit)
        return QStringLiteral("its comment is %1 characters long, and a comment has at most %2")
            .arg(length)
            .arg(kCommentLimit);
    return {};
}

// What the schema of the file says about it, before its entries are read.
struct Shape {
    QString why;
    int code = 0;
    bool exactTable = false;   // the entries' table exactly Tidewell's
    std::vector<bool> ourIndexes = std::vector<bool>(kIndexCount, false);
    bool foreignPieces = false;   // tables or indexes not ours, to be dropped
    bool counterWhole = false;
    bool otherEncoding = false;
    bool otherPageSize = false;
};

QString notALogOfOurs(const QString &what)
{
    return QStringLiteral("it is not a Tidewell log: it holds %1, which Tidewell never makes, so it "
                          "is a database of another program or was changed by one")
        .arg(what);
}

Shape readShape(SqliteConnection &c, int pageSize)
{
    Shape s;
    auto unreadable = [&](int rc) {
        s.code = rc & 0xff;
        const QString text = QString::fromUtf8(sqlite3_errmsg(c.handle()));
        s.why = s.code == SQLITE_NOTADB || s.code == SQLITE_CORRUPT
            ? QStringLiteral("it is not a Tidewell backup, or it is damaged (%1)").arg(text)
            : QStringLiteral("it could not be read (%1)").arg(text);
        return s;
    };
    const qint64 version = c.value("PRAGMA user_version");
    if (version == -1 && c.code() != SQLITE_OK)
        return unreadable(c.code());
    Statement pieces(c.handle(), "SELECT type, name, tbl_name, sql FROM sqlite_master");
    struct Row {
        QString type, name, sql;
    };
    std::vector<Row> rows;
    while (pieces.next())
        rows.push_back({pieces.qtext(0), pieces.qtext(1), pieces.qtext(3)});
    if (pieces.rc() != SQLITE_OK)
        return unreadable(pieces.rc());
    if (version < 0) {
        s.why = QStringLiteral("it is damaged: its version number (%1) is not one Tidewell writes").arg(version);
        return s;
    }
    const bool hasEntries = std::any_of(rows.begin(), rows.end(), [](const Row &r) {
        return r.name == QLatin1String("entries") && r.type == QLatin1String("table");
    });
    if (version == 0 && rows.empty()) {
        s.why = QStringLiteral("it is not a Tidewell log (it holds no log at all)");
        return s;
    }
    if (version == 0 || !hasEntries) {
        s.why = QStringLiteral("it is a database of another program");
        return s;
    }
    if (version > LogSchema::kVersion) {
        s.why = QStringLiteral("it was made by a newer version of Tidewell, which keeps its log in a "
                               "form this version does not know. Please use that newer version for it");
        return s;
    }
    const std::vector<LogSchema::Piece> indexes = LogSchema::indexes();
    const std::vector<LogSchema::Piece> counter = LogSchema::counterPieces();
    int counterSeen = 0;
    for (const Row &r : rows) {
        if (r.type == QLatin1String("view"))
            return s.why = notALogOfOurs(QStringLiteral("a view, %1,").arg(r.name)), s;
        if (r.type == QLatin1String("trigger")) {
            bool ours = false;
            for (const LogSchema::Piece &p : counter)
                ours = ours || (r.name == QLatin1String(p.name) && r.sql == QLatin1String(p.sql));
            if (!ours)
                return s.why = notALogOfOurs(QStringLiteral("a trigger, %1,").arg(r.name)), s;
            ++counterSeen;
            continue;
        }
        if (r.name == QLatin1String("entries") && r.type == QLatin1String("table")) {
            s.exactTable = r.sql == QLatin1String(LogSchema::entriesTable().sql);
            continue;
        }
        if (r.type == QLatin1String("index")) {
            bool ours = false;
            for (size_t i = 0; i < kIndexCount; ++i)
                if (r.name == QLatin1String(indexes[i].name) && r.sql == QLatin1String(indexes[i].sql))
                    ours = s.ourIndexes[i] = true;
            // A constraint's own index goes with its table when it is made again.
            s.foreignPieces = s.foreignPieces || (!ours && !r.name.startsWith(QLatin1String("sqlite_autoindex_")));
            continue;
        }
        if (r.name == QLatin1String(counter[0].name) && r.sql == QLatin1String(counter[0].sql)) {
            ++counterSeen;
            continue;
        }
        if (r.name != QLatin1String("sqlite_sequence"))
            s.foreignPieces = true;   // a table no Tidewell reads: left behind
    }
    s.counterWhole = counterSeen == int(counter.size());

    // A plain table with a row number, each of our columns kept, not worked out.
    Statement list(c.handle(), "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = 'entries'");
    if (!list.next())
        return unreadable(list.rc() == SQLITE_OK ? SQLITE_ERROR : list.rc());
    if (list.qtext(0) != QLatin1String("table"))
        return s.why = notALogOfOurs(QStringLiteral("its entries in a table of another kind (%1)").arg(list.qtext(0))), s;
    const bool withoutRowid = list.integer(1) != 0;
    Statement columns(c.handle(), "SELECT name, type, pk, hidden FROM pragma_table_xinfo('entries')");
    QStringList seen;
    bool idIsTheNumber = false;
    while (columns.next()) {
        const QString name = columns.qtext(0);
        if (!LogSchema::entryColumns().contains(name))
            continue;
        if (columns.integer(3) != 0)
            return s.why = notALogOfOurs(QStringLiteral("an entries' column, %1, worked out by the file rather "
                                                        "than kept").arg(name)), s;
        seen << name;
        if (name == QLatin1String("id"))
            idIsTheNumber = columns.qtext(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0
                && columns.integer(2) == 1;
    }
    if (columns.rc() != SQLITE_OK)
        return unreadable(columns.rc());
    for (const QString &name : LogSchema::entryColumns())
        if (!seen.contains(name))
            return s.why = QStringLiteral("it is damaged: its table of entries is missing or incomplete"), s;
    if (withoutRowid || !idIsTheNumber)
        s.exactTable = false;
    s.otherEncoding = c.text("PRAGMA encoding") != QStringLiteral("UTF-8");
    s.otherPageSize = pageSize > 0 && c.value("PRAGMA page_size") != pageSize;
    return s;
}

// The judging's parts, each on a connection of its own, at once.
void runTogether(const std::vector<std::function<void()>> &parts)
{
    std::vector<std::thread> threads;
    for (size_t i = 1; i < parts.size(); ++i)
        threads.emplace_back(parts[i]);
    if (!parts.empty())
        parts[0]();
    for (std::thread &t : threads)
        t.join();
}

QString countedEntriesText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 of its entries is") : QStringLiteral("%1 of its entries are").arg(n);
}

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

CopyJudgement judgeCopy(const QString &copy, Judging depth, int pageSize, const std::atomic<bool> &asked)
{
    CopyJudgement out;
    Stopper stop{asked};
    auto open = [&] {
        auto c = std::make_unique<SqliteConnection>(copy, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
        guard(*c, stop);
        return c;
    };
    const Shape shape = [&] {
        const auto c = open();
        return readShape(*c, pageSize);
    }();
    if (asked) {
        out.stopped = true;
        return out;
    }
    if (!shape.why.isEmpty()) {
        out.why = shape.why;
        out.code = shape.code;
        return out;
    }
    const bool checkIndexes = depth == Judging::EntriesAndIndexes && shape.exactTable;

    // Each part's findings are its own until all are done.
    struct Found {
        QString damage;   // SQLite found the file damaged
        QString failure;  // a read failed otherwise
    };
    std::vector<Found> found(4);
    qint64 rows = 0, bad = 0, highestId = 0;
    QString firstBad;
    std::random_device random;
    auto draw = [&random] { return quint64(random()) << 32 ^ random(); };
    const std::array<quint64, 3> key{draw(), draw(), draw()};
    const quint64 seed = draw();
    std::vector<PairSum> byTable(kIndexCount, PairSum(key)), byIndex(kIndexCount, PairSum(key));
    std::array<bool, kIndexCount> inOrder{};
    inOrder.fill(true);
    auto failedRead = [&stop](int rc, sqlite3 *db, Found &into) {
        if (rc == SQLITE_INTERRUPT)
            return;
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB ? into.damage : into.failure) = text;
        stop.failed = true;
    };
    std::vector<std::function<void()>> parts;
    parts.emplace_back([&] {
        const auto c = open();
        Statement q(c->handle(), kSelectEntries);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        while (q.next()) {
            ++rows;
            highestId = std::max(highestId, q.integer(Id));
            const QString why = whyNotAsWritten(q, now);
            if (!why.isEmpty()) {
                if (++bad == 1) {
                    std::optional<StoredTime> t = StoredTime::parse(q.text(TestedAt));
                    firstBad = QStringLiteral("the entry numbered %1").arg(q.integer(Id))
                        + (t ? QStringLiteral(" (tested %1)")
                                   .arg(localTestTime(QDateTime::fromSecsSinceEpoch(t->seconds(), Qt::UTC)))
                             : QString())
                        + QStringLiteral(": ") + why;
                }
                continue;
            }
            if (checkIndexes)
                for (size_t i = 0; i < kIndexCount; ++i)
                    byTable[i].add(q.integer(Id), keyHash(q, kIndexKeys[i], seed));
        }
        if (q.rc() != SQLITE_OK)
            failedRead(q.rc(), c->handle(), found[0]);
    });
    parts.emplace_back([&] {
        const auto c = open();
        Statement q(c->handle(), "PRAGMA quick_check");
        if (q.next() && q.qtext(0) != QLatin1String("ok")) {
            found[1].damage = QStringLiteral("it failed its consistency check (%1)").arg(q.qtext(0).left(300));
            stop.failed = true;
        } else if (q.rc() != SQLITE_OK) {
            failedRead(q.rc(), c->handle(), found[1]);
        }
    });
    // The indexes in two halves, each read along itself (keys and numbers only).
    const std::vector<LogSchema::Piece> indexes = LogSchema::indexes();
    for (size_t half = 0; checkIndexes && half < 2; ++half)
        parts.emplace_back([&, half] {
            const auto c = open();
            for (size_t i = half; i < kIndexCount && !stop(); i += 2) {
                if (!shape.ourIndexes[i])
                    continue;
                const QString column = LogSchema::entryColumns()[kIndexKeys[i]];
                const QByteArray sql = QStringLiteral("SELECT %1, id FROM entries INDEXED BY %2")
                                           .arg(column, QLatin1String(indexes[i].name))
                                           .toUtf8();
                Statement q(c->handle(), sql.constData());
                bool first = true;
                std::string lastText;
                double lastNumber = 0;
                qint64 lastId = 0;
                while (q.next()) {
                    byIndex[i].add(q.integer(1), keyHash(q, 0, seed));
                    // Strictly in the index's order: key, then entry.
                    int order = -1;
                    if (q.type(0) == SQLITE_TEXT) {
                        const std::string_view t = q.text(0);
                        if (!first)
                            order = kIndexKeys[i] == Comment ? compareNoCase(lastText, t) : compareBinary(lastText, t);
                        lastText.assign(t);
                    } else {
                        const double v = q.real(0);
                        if (!first)
                            order = lastNumber < v ? -1 : lastNumber > v ? 1 : 0;
                        lastNumber = v;
                    }
                    if (order > 0 || (order == 0 && q.integer(1) <= lastId))
                        inOrder[i] = false;
                    lastId = q.integer(1);
                    first = false;
                }
                if (q.rc() != SQLITE_OK)
                    failedRead(q.rc(), c->handle(), found[2 + half]);
            }
        });
    runTogether(parts);

    QString damage, readFailure;
    for (const Found &f : found) {
        damage = damage.isEmpty() ? f.damage : damage;
        readFailure = readFailure.isEmpty() ? f.failure : readFailure;
    }
    if (asked) {
        out.stopped = true;
        return out;
    }
    if (!damage.isEmpty()) {
        out.why = damage.startsWith(QLatin1String("it failed")) ? QStringLiteral("it is damaged: ") + damage
                                                                : QStringLiteral("it is damaged (%1)").arg(damage);
        return out;
    }
    if (!readFailure.isEmpty()) {
        out.why = QStringLiteral("it could not be read (%1)").arg(readFailure);
        return out;
    }
    if (bad > 0) {
        out.why = QStringLiteral("%1 not as Tidewell writes them, so it was damaged or changed by another "
                                 "program. The first is %2")
                      .arg(countedEntriesText(bad), firstBad);
        return out;
    }
    out.entries = rows;
    // The numbering, the counter, the indexes: what the copy needs.
    const auto c = open();
    // A number beyond the range kept, or not a number: set to the highest entry's.
    const QByteArray oddSequence = QByteArray("SELECT count(*) FROM sqlite_sequence WHERE name = 'entries' AND NOT "
                                              "(typeof(seq) = 'integer' AND seq <= ")
                                       .append(QByteArray::number(kHighestKeptId))
                                       .append(")");
    const bool sequenceSound = c->value(oddSequence.constData()) <= 0;
    out.rebuild = !shape.exactTable || shape.otherEncoding || shape.otherPageSize || highestId > kHighestKeptId;
    const bool counterRight = shape.counterWhole && c->value("SELECT n FROM entries_count WHERE one = 1") == rows;
    const bool allIndexes = std::all_of(shape.ourIndexes.begin(), shape.ourIndexes.end(), [](bool b) { return b; });
    out.fixUp = shape.foreignPieces || !allIndexes || !counterRight || !sequenceSound;
    for (size_t i = 0; checkIndexes && i < kIndexCount; ++i)
        out.reindex = out.reindex || (shape.ourIndexes[i] && (!(byIndex[i] == byTable[i]) || !inOrder[i]));
    return out;
}

namespace {

// The entries of `from` into `to`'s new log, numbered afresh when `renumber`.
std::optional<qint64> copyEntries(SqliteConnection &from, SqliteConnection &to, bool renumber, const Stopper &stop)
{
    Statement q(from.handle(), "SELECT id, tested_at, ph, temp, calcium, alkalinity, ph_value, temp_value, "
                               "calcium_value, alkalinity_value, comment FROM entries ORDER BY id, rowid");
    sqlite3_stmt *put = nullptr;
    if (!q.ok()
        || sqlite3_prepare_v2(to.handle(),
                              "INSERT INTO entries (id, tested_at, ph, temp, calcium, alkalinity, ph_value, "
                              "temp_value, calcium_value, alkalinity_value, comment) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              -1, &put, nullptr)
            != SQLITE_OK) {
        sqlite3_finalize(put);
        return std::nullopt;
    }
    qint64 n = 0;
    bool ok = true;
    while (ok && !stop() && q.next()) {
        ++n;
        sqlite3_bind_int64(put, 1, renumber ? n : q.integer(Id));
        for (int col : {TestedAt, Ph, Temp, Calcium, Alkalinity, Comment}) {
            const std::string_view t = q.text(col);
            sqlite3_bind_text(put, col + 1, t.data(), int(t.size()), SQLITE_TRANSIENT);
        }
        for (int col : {PhValue, TempValue, CalciumValue, AlkalinityValue})
            sqlite3_bind_double(put, col + 1, q.real(col));
        ok = sqlite3_step(put) == SQLITE_DONE && sqlite3_reset(put) == SQLITE_OK;
    }
    sqlite3_finalize(put);
    if (!ok || stop() || q.rc() != SQLITE_OK)
        return std::nullopt;
    return n;
}

QString failureIn(SqliteConnection &c)
{
    return QStringLiteral("its copy could not be made ready (%1)").arg(c.error());
}

} // namespace

QString makeCopyExact(QString &copy, const CopyJudgement &judged, int pageSize, const LogFile &log,
                      const std::atomic<bool> &asked)
{
    Stopper stop{asked};
    if (judged.rebuild) {
        const LogFile::WorkingFile made = log.makeWorkingFile();
        if (made.path.isEmpty())
            return QStringLiteral("its copy could not be made in the log's folder (%1)").arg(made.error);
        QString why;
        {
            SqliteConnection from(copy, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
            guard(from, stop);
            SqliteConnection to(made.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
            sqlite3_progress_handler(to.handle(), 1000, stopStatement, &stop);
            const QByteArray size = QByteArray("PRAGMA page_size = ").append(QByteArray::number(pageSize > 0 ? pageSize : 4096));
            const qint64 highest = from.value("SELECT coalesce(max(id), 0) FROM entries");
            const bool renumber = highest > kHighestKeptId;
            // The numbers given out so far, unless they run past the range kept.
            const QByteArray keptSequence = QByteArray("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = "
                                                       "'entries' AND typeof(seq) = 'integer' AND seq <= ")
                                                .append(QByteArray::number(kHighestKeptId))
                                                .append("), 0)");
            const qint64 given = renumber ? 0 : std::max<qint64>(0, from.value(keptSequence.constData()));
            std::optional<qint64> entries;
            bool ok = to.run(size.constData()) && to.run("PRAGMA encoding = 'UTF-8'")
                && to.run("PRAGMA journal_mode = OFF") && to.run("PRAGMA synchronous = OFF")
                && to.run("PRAGMA cache_size = -65536") && to.run("BEGIN")
                && LogSchema::createSchema(to.handle(), [&] { return entries = copyEntries(from, to, renumber, stop); });
            const qint64 sequence = std::max(given, renumber ? entries.value_or(0) : std::max<qint64>(0, highest));
            const QByteArray setSequence = QByteArray("INSERT INTO sqlite_sequence (name, seq) VALUES ('entries', ")
                                               .append(QByteArray::number(sequence))
                                               .append(")");
            ok = ok && to.run("DELETE FROM sqlite_sequence WHERE name = 'entries'") && to.run(setSequence.constData())
                && to.run("COMMIT");
            if (!ok && !asked)
                why = failureIn(to);
        }
        if (asked || !why.isEmpty()) {
            LogFile::removeWithJournals(made.path);
            return why;
        }
        LogFile::removeWithJournals(copy);
        copy = made.path;
        return {};
    }
    if (!judged.fixUp && !judged.reindex)
        return {};
    SqliteConnection c(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    sqlite3_progress_handler(c.handle(), 1000, stopStatement, &stop);
    bool ok = c.run("PRAGMA journal_mode = MEMORY") && c.run("PRAGMA synchronous = OFF") && c.run("BEGIN");
    // Pieces no Tidewell reads are dropped; ours missing are made.
    QStringList drop;
    {
        Statement q(c.handle(), "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'index')");
        const std::vector<LogSchema::Piece> indexes = LogSchema::indexes();
        while (ok && q.next()) {
            const QString type = q.qtext(0), name = q.qtext(1), sql = q.qtext(2);
            bool ours = name == QLatin1String("entries") || name == QLatin1String("sqlite_sequence")
                || name == QLatin1String("entries_count") || name.startsWith(QLatin1String("sqlite_autoindex_"));
            for (const LogSchema::Piece &p : indexes)
                ours = ours || (name == QLatin1String(p.name) && sql == QLatin1String(p.sql));
            // Indexes first: a table dropped takes its own with it.
            if (!ours && type == QLatin1String("index"))
                drop.prepend(QStringLiteral("DROP INDEX IF EXISTS %1").arg(quotedName(name)));
            else if (!ours)
                drop.append(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedName(name)));
        }
    }
    for (const QString &statement : drop)
        ok = ok && c.run(statement.toUtf8().constData());
    for (const LogSchema::Piece &p : LogSchema::indexes())
        ok = ok && c.run(QByteArray(p.sql).replace("CREATE INDEX", "CREATE INDEX IF NOT EXISTS").constData());
    if (ok) {
        LogSchema::keepCounterWhole(c.handle());
        const qint64 rows = c.value("SELECT count(*) FROM entries");
        if (LogSchema::countedEntries(c.handle()) != rows)
            LogSchema::withoutCounting(c.handle(), [rows](std::optional<qint64>) { return std::optional<qint64>(rows); });
        ok = rows >= 0 && LogSchema::countedEntries(c.handle()) == rows;
    }
    const QByteArray sequence = QByteArray("UPDATE sqlite_sequence SET seq = (SELECT coalesce(max(id), 0) FROM entries) "
                                           "WHERE name = 'entries' AND (typeof(seq) != 'integer' OR seq > ")
                                    .append(QByteArray::number(kHighestKeptId))
                                    .append(")");
    ok = ok && c.run(sequence.constData());
    if (ok && judged.reindex)
        ok = c.run("REINDEX entries");
    ok = ok && c.run("COMMIT");
    if (!ok) {
        const QString why = asked ? QString() : failureIn(c);
        c.run("ROLLBACK");
        return why;
    }
    return {};
}

} // namespace tw
