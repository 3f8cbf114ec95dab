// The indexes of a judged copy compared with its entries: each read along
// itself, its (entry, key) pairs summed as the entries' were and found to
// come strictly in the index's own order, SQLite's NOCASE for the comments.
#include "log/BackupJudge.h"

#include "log/JudgeParts.h"
#include "log/LogFile.h"
#include "log/LogSchema.h"
#include "log/LogTypes.h"
#include "log/SqliteConnection.h"

#include <algorithm>
#include <string>

namespace tw {

using namespace judging;

namespace {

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

// What the reading of one index along itself found: its (entry, key)
// pairs, and whether they come strictly in its order.
struct IndexFound {
    PairSum byIndex;
    quint64 seed = 0;
    bool noCase = false;
    bool inOrder = true;
    bool first = true;
    std::string lastText;
    double lastNumber = 0;
    qint64 lastId = 0;
};

void judgeIndexEntry(sqlite3_context *context, int, sqlite3_value **values)
{
    auto &found = *static_cast<IndexFound *>(sqlite3_user_data(context));
    const ValueRow entry(values);
    const qint64 id = entry.integer(1);
    found.byIndex.add(id, keyHash(entry, 0, found.seed));
    int order = -1;
    if (entry.type(0) == SQLITE_TEXT) {
        const std::string_view t = entry.text(0);
        if (!found.first)
            order = found.noCase ? compareNoCase(found.lastText, t) : compareBinary(found.lastText, t);
        found.lastText.assign(t);
    } else {
        const double v = entry.real(0);
        if (!found.first)
            order = found.lastNumber < v ? -1 : found.lastNumber > v ? 1 : 0;
        found.lastNumber = v;
    }
    if (order > 0 || (order == 0 && id <= found.lastId))
        found.inOrder = false;
    found.lastId = id;
    found.first = false;
}

} // namespace

std::optional<bool> indexesHoldTheEntries(const QString &copy, const IndexFingerprints &prints,
                                          const std::atomic<bool> &asked)
{
    Stopper stop{asked};
    const std::vector<LogSchema::Piece> indexes = LogSchema::indexes();
    std::vector<IndexFound> found(kIndexCount);
    std::atomic<bool> unreadable{false};
    std::vector<std::function<void()>> parts;
    // Each index read along itself (its keys and entries' numbers alone).
    for (size_t i = 0; i < kIndexCount; ++i) {
        if (!prints.kept[i])
            continue;
        parts.emplace_back([&, i] {
            IndexFound &mine = found[i];
            mine.byIndex = PairSum(prints.key);
            mine.seed = prints.seed;
            mine.noCase = kIndexKeys[i] == Comment;
            const auto c = judgingConnection(copy, stop);
            sqlite3_create_function_v2(c->handle(), "tw_judge_index", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, &mine,
                                       nullptr, judgeIndexEntry, noResult, nullptr);
            const QByteArray sql = QStringLiteral("SELECT tw_judge_index(%1, id) FROM entries INDEXED BY %2")
                                       .arg(LogSchema::entryColumns()[kIndexKeys[i]], QLatin1String(indexes[i].name))
                                       .toUtf8();
            Statement q(c->handle(), sql.constData());
            q.next();
            if (q.rc() != SQLITE_OK)
                unreadable = true;
        });
    }
    // Beside a restore's page copy, which has a core of its own.
    const qint64 entries = prints.byTable.empty() ? 0 : prints.entries;
    runTogether(parts, 1, entries < kEntriesPerThread ? 1 : 0);
    if (asked || unreadable)
        return std::nullopt;
    for (size_t i = 0; i < kIndexCount; ++i)
        if (prints.kept[i] && (!(found[i].byIndex == prints.byTable[i]) || !found[i].inOrder))
            return false;
    return true;
}

} // namespace tw
