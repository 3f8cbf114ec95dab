// Whether a chosen copy of a log may be used: its shape, then every entry
// judged by Append's rules, in ranges of the entries' numbers on several threads.
#include "log/BackupJudge.h"

#include "log/JudgeParts.h"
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
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace tw {

using namespace judging;

namespace {

// The readings in the log's order, and their names as the log's columns give them.
constexpr int kReadingColumns[] = {Ph, Temp, Calcium, Alkalinity};
// i counts in the order of kReadingColumns; the first CSV title is not a reading's, hence the + 1.
const char *readingName(int i)
{
    return kCsvColumnTitles[i + 1];
}

// Text as Tidewell writes it: UTF-8, each character in its shortest form.
bool isUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const quint8 c = quint8(s[i]);
        // The lead byte tells how many bytes follow; -1 marks a byte that cannot start a
        // character. The next test also refuses a character cut off by the end of the text, as i +
        // more is the place of its last byte.
        const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + size_t(more) >= s.size())
            return false;
        // The mask keeps the lead byte's own bits: 0x1f, 0x0f or 0x07 for one, two or three bytes
        // to follow. C3 A9 gives 3, then 3 x 64 + 0x29 = 0xE9.
        quint32 cp = more == 0 ? c : c & (0x3fu >> more);
        for (int k = 1; k <= more; ++k) {
            const quint8 cc = quint8(s[i + size_t(k)]);
            if ((cc >> 6) != 2)
                return false;
            cp = (cp << 6) | (cc & 0x3fu);
        }
        // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80, and is
        // refused as an overlong form; surrogates and values past 0x10FFFF are refused with it.
        constexpr quint32 lowest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < lowest[more] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

// The same, most comments being ASCII alone: a look at eight bytes at a time first.
bool isTextAsWritten(std::string_view s)
{
    // Gathers the top bits of all bytes: if none is set, the text is ASCII and needs no decoding.
    // Bytes left over after the last eight go into the lowest byte, which the mask covers too.
    quint64 high = 0;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        quint64 w = 0;
        std::memcpy(&w, s.data() + i, 8);
        high |= w;
    }
    for (; i < s.size(); ++i)
        high |= quint8(s[i]);
    return (high & 0x8080808080808080ull) == 0 || isUtf8(s);
}

// The Chemistry tab's verdict on readings seen lately, and their numbers: a
// log repeats its readings, and both depend on the four texts alone.
class ReadingVerdicts {
public:
    // values may be read only when ok is true; after a refusal they can still hold numbers of an
    // earlier entry in the slot.
    struct Verdict {
        bool ok = false;
        std::array<double, 4> values{};
    };
    // The reference points into the cache, and a later call that lands on the same slot overwrites
    // it, so use it before calling again. The object has no lock; each range of entries has its
    // own.
    const Verdict &of(const std::array<std::string_view, 4> &texts)
    {
        m_key.clear();
        // The zero byte after each text keeps neighbours apart: "7.2", "80" and "7.28", "0" would
        // otherwise give the same key.
        for (const std::string_view t : texts)
            m_key.append(t).push_back('\0');
        // The hash only picks the slot; the comparison of the whole key decides whether its
        // verdict applies. Two sets of readings that share a slot replace each other, which costs
        // a new check but never gives a wrong verdict.
        Slot &slot = m_slots[bytesHash(m_key, 0) % m_slots.size()];
        if (slot.used && slot.key == m_key)
            return slot.verdict;
        slot.used = true;
        slot.key = m_key;
        const std::optional<Message> refused = checkReadings(
            {std::string(texts[0]), std::string(texts[1]), std::string(texts[2]), std::string(texts[3])});
        slot.verdict.ok = !refused;
        for (size_t i = 0; i < 4 && slot.verdict.ok; ++i)
            slot.verdict.values[i] = parseNumber(texts[i]).value_or(0);
        return slot.verdict;
    }

private:
    struct Slot {
        bool used = false;
        std::string key;
        Verdict verdict;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(4096);
    std::string m_key;
};

QString shownText(std::string_view t)
{
    // The limit counts bytes, not characters, and bounds what a damaged entry can put into a
    // message.
    QString s = QString::fromUtf8(t.data(), qsizetype(std::min<size_t>(t.size(), 60)));
    if (t.size() > 60)
        s += QStringLiteral("\u2026");
    return s;
}

// Why an entry is not as Append writes it; empty when it is.
template <typename Row>
QString whyNotAsWritten(const Row &q, qint64 now, ReadingVerdicts &verdicts)
{
    // A whole number is accepted beside a float, as 80 and 80.0 are the same reading.
    auto isNumber = [&](int c) { return q.type(c) == SQLITE_FLOAT || q.type(c) == SQLITE_INTEGER; };
    // Storage types are tested before contents throughout, since SQLite can keep a value of
    // another type than its column declares. The first reason found is the one returned.
    if (q.type(Id) != SQLITE_INTEGER)
        return QStringLiteral("its number is not a whole number");
    if (q.type(TestedAt) != SQLITE_TEXT)
        return QStringLiteral("its time is not kept as text");
    // Only the 20-character form with Z passes: the same moment written with an offset is not as
    // Append writes it.
    const std::optional<StoredTime> time = StoredTime::parse(q.text(TestedAt));
    if (!time)
        return QStringLiteral("its time is kept as \"%1\", not in the form Tidewell keeps times")
            .arg(shownText(q.text(TestedAt)));
    if (isInTheFuture(time->seconds(), now))
        return QStringLiteral("its time, %1, is later than now, and no test can have been made in the future")
            .arg(localTestTime(QDateTime::fromSecsSinceEpoch(time->seconds(), Qt::UTC)));
    std::array<std::string_view, 4> texts;
    for (int i = 0; i < 4; ++i) {
        // The number of a reading stands four columns after its text, so + 4 here and below ties
        // this function to the column order of the query in judgeCopy.
        if (q.type(kReadingColumns[i]) != SQLITE_TEXT || !isNumber(kReadingColumns[i] + 4))
            return QStringLiteral("its %1 reading is not kept as Tidewell keeps readings").arg(QLatin1String(readingName(i)));
        texts[size_t(i)] = q.text(kReadingColumns[i]);
    }
    // The gate is the Chemistry tab's own; the words name the reading.
    const ReadingVerdicts::Verdict &verdict = verdicts.of(texts);
    if (!verdict.ok) {
        // The verdict only says that the four were refused, so the cause is looked for again:
        // first an empty or non-numeric reading, then pH off its scale. What remains gets the
        // general sentence.
        for (size_t i = 0; i < 4; ++i) {
            const QString name = QLatin1String(readingName(int(i)));
            if (texts[i].empty())
                return QStringLiteral("its %1 reading is empty").arg(name);
            if (!parseNumber(texts[i]))
                return QStringLiteral("its %1 reading \"%2\" is not a number").arg(name, shownText(texts[i]));
        }
        if (const std::optional<double> ph = parseNumber(texts[0]); ph && (*ph < 0 || *ph > 14))
            return QStringLiteral("its pH reading %1 is outside the pH scale of 0 to 14").arg(shownText(texts[0]));
        return QStringLiteral("its readings are not readings water can have");
    }
    // Compared exactly, without tolerance, because the kept number should come from the same text
    // by the same parseNumber. The message shows 17 digits, enough to tell any two different
    // doubles apart.
    for (int i = 0; i < 4; ++i)
        if (q.real(kReadingColumns[i] + 4) != verdict.values[size_t(i)])
            return QStringLiteral("the number kept with its %1 reading, %2, is not the reading's own")
                .arg(QLatin1String(readingName(i)), QString::number(q.real(kReadingColumns[i] + 4), 'g', 17));
    if (q.type(Comment) != SQLITE_TEXT)
        return QStringLiteral("its comment is not kept as text");
    const std::string_view comment = q.text(Comment);
    if (!isTextAsWritten(comment))
        return QStringLiteral("its comment is not text as Tidewell writes it (not UTF-8)");
    // A comment counts no more characters than it has bytes.
    if (comment.size() > kCommentLimit)
        if (const size_t length = commentLength(comment); length > kCommentLimit)
            return QStringLiteral("its comment is %1 characters long, and a comment has at most %2")
                .arg(length)
                .arg(kCommentLimit);
    return {};
}

// What the schema of the file says about it, before its entries are read.
struct Shape {
    // Empty when the shape is accepted. When it is set, readShape has returned early and the
    // fields below may not have been filled in.
    QString why;
    int code = 0;
    bool exactTable = false;   // the entries' table exactly Tidewell's
    // In the order of LogSchema::indexes(); true where both the name and the SQL match.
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

// Sorts what it finds into two kinds. Some things refuse the file through why: another program's
// database, a newer version, views, strange triggers, missing columns. Others are only noted, for
// judgeCopy to turn into rebuild or fixUp: a table with other SQL, foreign tables and indexes, an
// incomplete counter, another encoding or page size.
Shape readShape(SqliteConnection &c, int pageSize)
{
    Shape s;
    auto unreadable = [&](int rc) {
        // The low byte is SQLite's primary code; an extended code such as 267 (11 + 256) comes
        // down to SQLITE_CORRUPT, 11.
        s.code = rc & 0xff;
        const QString text = QString::fromUtf8(sqlite3_errmsg(c.handle()));
        s.why = s.code == SQLITE_NOTADB || s.code == SQLITE_CORRUPT
            ? QStringLiteral("it is not a Tidewell backup, or it is damaged (%1)").arg(text)
            : QStringLiteral("it could not be read (%1)").arg(text);
        return s;
    };
    const qint64 version = c.value("PRAGMA user_version");
    // A file can really carry version -1, so the value alone does not show a failed read; the code
    // has to agree. A genuine negative version is refused further down.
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
    // SQLite opens a file of no bytes as an empty database with version 0, so such a file is
    // answered here and not as unreadable.
    if (version == 0 && rows.empty()) {
        s.why = QStringLiteral("it is not a Tidewell log (it holds no log at all)");
        return s;
    }
    if (version == 0 || !hasEntries) {
        s.why = QStringLiteral("it is a database of another program");
        return s;
    }
    // Must come before the pieces are compared, or a trigger or view added by a newer version
    // would be reported as another program's work.
    if (version > LogSchema::kVersion) {
        s.why = QStringLiteral("it was made by a newer version of Tidewell, which keeps its log in a "
                               "form this version does not know. Please use that newer version for it");
        return s;
    }
    const std::vector<LogSchema::Piece> indexes = LogSchema::indexes();
    const std::vector<LogSchema::Piece> counter = LogSchema::counterPieces();
    int counterSeen = 0;
    for (const Row &r : rows) {
        // The comma sets why and then returns s in one statement; the same form is used for the
        // refusals below.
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
            // The SQL is compared letter for letter, so even a difference in spacing clears
            // exactTable. Such a table is still judged, but in one range, and is marked for
            // rebuilding.
            s.exactTable = r.sql == QLatin1String(LogSchema::entriesTable().sql);
            continue;
        }
        if (r.type == QLatin1String("index")) {
            // An index with one of our names but other SQL counts as foreign, and the place of
            // ours stays false.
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
    // A missing or altered piece leaves the count short, so the counter is whole only with its
    // table and its triggers together.
    s.counterWhole = counterSeen == int(counter.size());

    // A plain table with a row number, each of our columns kept, not worked out.
    Statement list(c.handle(), "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = 'entries'");
    // No row and no error would give code 0, which reads as success; SQLITE_ERROR takes its place.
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
        // Columns that are not ours are passed over without a refusal.
        if (!LogSchema::entryColumns().contains(name))
            continue;
        // table_xinfo also lists generated and hidden columns, with a hidden value other than 0;
        // table_info would leave them out and they would look missing.
        if (columns.integer(3) != 0)
            return s.why = notALogOfOurs(QStringLiteral("an entries' column, %1, worked out by the file rather "
                                                        "than kept").arg(name)), s;
        seen << name;
        // SQLite makes a column the row number itself only when its type is exactly INTEGER and it
        // is the primary key.
        if (name == QLatin1String("id"))
            idIsTheNumber = columns.qtext(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0
                && columns.integer(2) == 1;
    }
    if (columns.rc() != SQLITE_OK)
        return unreadable(columns.rc());
    for (const QString &name : LogSchema::entryColumns())
        if (!seen.contains(name))
            return s.why = QStringLiteral("it is damaged: its table of entries is missing or incomplete"), s;
    // Splitting the entries by number and summing their keys both need id to be the row number, so
    // exactTable is withdrawn without it.
    if (withoutRowid || !idIsTheNumber)
        s.exactTable = false;
    s.otherEncoding = c.text("PRAGMA encoding") != QStringLiteral("UTF-8");
    // A pageSize of 0 or less means that the caller has no size to compare with.
    s.otherPageSize = pageSize > 0 && c.value("PRAGMA page_size") != pageSize;
    return s;
}

// What one part of the entries' judging found, row by row as SQLite reads
// them (an aggregate function, so that no row crosses SQLite's interface).
struct RowsFound {
    // One of these belongs to each range and is written by that range's part alone, so the rows
    // need no locking; judgeCopy adds them up afterwards.
    qint64 now = 0;
    bool sums = false;
    quint64 seed = 0;
    std::vector<PairSum> byTable;
    qint64 rows = 0, bad = 0, highestId = 0;
    QString firstBad;
    ReadingVerdicts verdicts;
};

void judgeRow(sqlite3_context *context, int, sqlite3_value **values)
{
    auto &found = *static_cast<RowsFound *>(sqlite3_user_data(context));
    const ValueRow row(values);
    ++found.rows;
    // Taken before the entry is judged, so the highest number covers refused entries as well.
    found.highestId = std::max(found.highestId, row.integer(Id));
    const QString why = whyNotAsWritten(row, found.now, found.verdicts);
    if (!why.isEmpty()) {
        // Only the first bad entry is put into words; later ones are just counted, which keeps a
        // badly damaged file from building a message per row.
        if (++found.bad == 1) {
            const std::optional<StoredTime> t = StoredTime::parse(row.text(TestedAt));
            found.firstBad = QStringLiteral("the entry numbered %1").arg(row.integer(Id))
                + (t ? QStringLiteral(" (tested %1)").arg(localTestTime(QDateTime::fromSecsSinceEpoch(t->seconds(), Qt::UTC)))
                     : QString())
                + QStringLiteral(": ") + why;
        }
        // A bad entry stays out of the sums. That does no harm, as one bad entry already refuses
        // the copy and the sums are not used.
        return;
    }
    if (found.sums)
        for (size_t i = 0; i < kIndexCount; ++i)
            found.byTable[i].add(row.integer(Id), keyHash(row, kIndexKeys[i], found.seed));
}

QString countedEntriesText(qint64 n)
{
    return n == 1 ? QStringLiteral("1 of its entries is") : QStringLiteral("%1 of its entries are").arg(n);
}

} // namespace

// Reads the schema first, then runs SQLite's own check and the judging of the entries side by
// side, and last compares numbering, counter and indexes. An answer has one of three forms:
// stopped, a reason in why, or the number of entries with what the copy needs done. When begun is
// given, it is called once all connections hold their read and before the parts start.
CopyJudgement judgeCopy(const QString &copy, int pageSize, const std::atomic<bool> &asked, bool fingerprints,
                        const std::function<void()> &begun)
{
    CopyJudgement out;
    Stopper stop{asked};
    // Every connection is made, and has begun its read, before any part
    // runs: one moment of the file for all of them.
    std::vector<std::unique_ptr<SqliteConnection>> connections;
    auto open = [&] {
        auto c = judgingConnection(copy, stop);
        if (begun) {
            // A plain BEGIN takes no read lock; the first read does, so the count is there for its
            // effect and its result is dropped.
            c->run("BEGIN");
            c->value("SELECT count(*) FROM sqlite_master");
        }
        connections.push_back(std::move(c));
        // The vector owns the connection. The pointer stays good when the vector grows, as only
        // the unique_ptr moves.
        return connections.back().get();
    };
    SqliteConnection *first = open();
    const Shape shape = readShape(*first, pageSize);
    // Looked at before why, since a read cut short by the stop could otherwise be reported as a
    // fault of the file.
    if (asked) {
        out.stopped = true;
        return out;
    }
    if (!shape.why.isEmpty()) {
        out.why = shape.why;
        out.code = shape.code;
        return out;
    }
    const bool checkIndexes = fingerprints && shape.exactTable;

    // Each part's findings are its own until all are done.
    struct Found {
        QString damage;   // SQLite found the file damaged
        QString failure;  // a read failed otherwise
    };
    std::random_device random;
    // Joins two 32-bit draws into 64 bits; the shift is done before the ^.
    auto draw = [&random] { return quint64(random()) << 32 ^ random(); };
    const std::array<quint64, 3> key{draw(), draw(), draw()};
    const quint64 seed = draw();
    auto failedRead = [&stop](int rc, sqlite3 *db, Found &into) {
        // An interrupted read says nothing about the file: it was cut short from outside, by a
        // stop or by another part's failure, so nothing is recorded.
        if (rc == SQLITE_INTERRUPT)
            return;
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB ? into.damage : into.failure) = text;
        stop.failed = true;
    };
    // The entries in ranges of their numbers, one part each (a table of
    // another shape is read whole).
    const qint64 lowest = first->value("SELECT coalesce(min(id), 0) FROM entries");
    // An empty table gives 0 for both, hence a width of 0 and a single range.
    const qint64 highest = first->value("SELECT coalesce(max(id), 0) FROM entries");
    // A small file is judged on one thread: threads and connections would
    // cost more than they save.
    // The numbers' width in unsigned arithmetic, which cannot overflow.
    const quint64 width = quint64(highest) - quint64(lowest);
    // At least 1, so the division below is never by zero, and at most 8 or the usable cores. Below
    // twice kEntriesPerThread the quotient is 0 or 1 and one range does it all. The split goes by
    // numbers, not by rows, so gaps in the numbering make ranges uneven.
    const int ranges = shape.exactTable
        ? int(std::clamp<quint64>(width / kEntriesPerThread, 1, quint64(std::min(8, usableCores()))))
        : 1;
    const quint64 step = width / quint64(ranges);
    // With numbers 1 to 1001 in four ranges, the width is 1000 and the step 250: the starts are 1,
    // 251, 501 and 751. The last range runs on to 1001 and takes up what the division left over.
    auto rangeStart = [&](int r) { return qint64(quint64(lowest) + step * quint64(r)); };
    // Place 0 serves the consistency check and place 1 + r serves range r; found is laid out the
    // same way.
    std::vector<SqliteConnection *> partConnections{first};
    for (int r = 0; r < ranges; ++r)
        partConnections.push_back(open());
    if (begun)
        begun();
    // Read once, so that all ranges judge "in the future" against the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<RowsFound> rowsFound(static_cast<size_t>(ranges));
    // Sized in full before the parts run, because they keep references into these vectors and
    // growth would move the elements.
    std::vector<Found> found(size_t(ranges) + 1);
    std::vector<std::function<void()>> parts;
    // The longest first: SQLite's own check reads every page once.
    parts.emplace_back([&] {
        SqliteConnection *c = partConnections[0];
        Statement q(c->handle(), "PRAGMA quick_check");
        Found &f = found[0];
        // A sound file gives the single row "ok"; any other first row describes a problem. A check
        // that could not finish falls to the second branch.
        if (q.next() && q.qtext(0) != QLatin1String("ok")) {
            f.damage = QStringLiteral("it failed its consistency check (%1)").arg(q.qtext(0).left(300));
            stop.failed = true;
        } else if (q.rc() != SQLITE_OK) {
            failedRead(q.rc(), c->handle(), f);
        }
    });
    for (int r = 0; r < ranges; ++r)
        parts.emplace_back([&, r] {
            RowsFound &mine = rowsFound[size_t(r)];
            mine.now = now;
            mine.sums = checkIndexes;
            mine.seed = seed;
            mine.byTable.assign(kIndexCount, PairSum(key));
            // Starting at lowest rather than 0 keeps the maximum right when all numbers are
            // negative.
            mine.highestId = lowest;
            SqliteConnection *c = partConnections[1 + size_t(r)];
            // The 11 is the number of arguments in the query below, and their order must be that
            // of the column constants ValueRow is read with. SQLITE_DIRECTONLY bars the file's own
            // schema from calling the function.
            sqlite3_create_function_v2(c->handle(), "tw_judge_row", 11, SQLITE_UTF8 | SQLITE_DIRECTONLY, &mine,
                                       nullptr, judgeRow, noResult, nullptr);
            QByteArray sql = QByteArray("SELECT tw_judge_row(id, tested_at, ph, temp, calcium, alkalinity, ph_value, "
                                        "temp_value, calcium_value, alkalinity_value, comment) FROM entries");
            // With one range there is no WHERE: a table of another shape may hold an id that is
            // text or null, which BETWEEN would pass over unjudged.
            if (ranges > 1) {
                const qint64 from = rangeStart(r);
                // BETWEEN includes both ends, so a range stops one short of the next start and no
                // entry is judged twice.
                const qint64 to = r + 1 == ranges ? highest : rangeStart(r + 1) - 1;
                sql += " WHERE id BETWEEN " + QByteArray::number(from) + " AND " + QByteArray::number(to);
            }
            Statement q(c->handle(), sql.constData());
            // An aggregate gives its one row after reading all entries, so this single step does
            // the whole range.
            q.next();
            if (q.rc() != SQLITE_OK)
                failedRead(q.rc(), c->handle(), found[1 + size_t(r)]);
        });
    runTogether(parts, 0, ranges == 1 ? 1 : 0);

    qint64 rows = 0, bad = 0, highestId = lowest;
    QString firstBad;   // of the lowest range with one: the entry of the lowest number
    std::vector<PairSum> byTable(kIndexCount, PairSum(key));
    // The ranges are gone through in ascending order, which is what makes the first reason found
    // the one of the lowest range.
    for (const RowsFound &r : rowsFound) {
        rows += r.rows;
        bad += r.bad;
        highestId = std::max(highestId, r.highestId);
        if (firstBad.isEmpty())
            firstBad = r.firstBad;
        for (size_t i = 0; i < kIndexCount && r.sums; ++i)
            byTable[i] += r.byTable[i];
    }
    QString damage, readFailure;
    for (const Found &f : found) {
        damage = damage.isEmpty() ? f.damage : damage;
        readFailure = readFailure.isEmpty() ? f.failure : readFailure;
    }
    // The order of these answers matters. A stop or a failed read leaves the counts incomplete, so
    // bad and rows are used only after both have been ruled out.
    if (asked) {
        out.stopped = true;
        return out;
    }
    if (!damage.isEmpty()) {
        // Tells the consistency check's sentence from SQLite's own error text by its opening
        // words; they must stay the same as in the part that writes them.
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
    SqliteConnection *c = first;
    // A number beyond the range kept, or not a number: set to the highest entry's.
    const QByteArray oddSequence = QByteArray("SELECT count(*) FROM sqlite_sequence WHERE name = 'entries' AND NOT "
                                              "(typeof(seq) = 'integer' AND seq <= ")
                                       .append(QByteArray::number(kHighestKeptId))
                                       .append(")");
    // No matching row leaves the sequence as it is.
    const bool sequenceSound = c->value(oddSequence.constData()) <= 0;
    // Causes that lie in the entries' table or the file as a whole lead to rebuild; those in the
    // pieces around the table lead to fixUp. Both can be set for one copy.
    out.rebuild = !shape.exactTable || shape.otherEncoding || shape.otherPageSize || highestId > kHighestKeptId;
    // The counter's table is queried only when its pieces were all found as ours; otherwise it may
    // not exist or may mean something else.
    const bool counterRight = shape.counterWhole && c->value("SELECT n FROM entries_count WHERE one = 1") == rows;
    const bool allIndexes = std::all_of(shape.ourIndexes.begin(), shape.ourIndexes.end(), [](bool b) { return b; });
    out.fixUp = shape.foreignPieces || !allIndexes || !counterRight || !sequenceSound;
    // The sums describe the table as it stands in this file, so they are given only when the table
    // is kept. Key and seed go with them, as sums made with others could not be compared.
    if (checkIndexes && !out.rebuild) {
        auto prints = std::make_shared<IndexFingerprints>();
        prints->key = key;
        prints->seed = seed;
        for (size_t i = 0; i < kIndexCount; ++i)
            prints->kept[i] = shape.ourIndexes[i];
        prints->byTable = byTable;
        prints->entries = rows;
        out.fingerprints = prints;
    }
    return out;
}

} // namespace tw
