#include "ui/logmodule/LogTableModel.h"

#include "ui/logmodule/LogColumns.h"

#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace tw::ui {

namespace {

constexpr int kCommentColumn = int(LogColumn::Comment);
constexpr int kToolTipChars = 600;

// A list row is one line: line breaks show as a mark.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral(" \u21b5 "));
}

LogSort reversed(LogSort sort)
{
    sort.order = sort.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    return sort;
}

// A page read in the reverse order, put back in the list's order.
LogPage turnedAround(LogPage page)
{
    std::reverse(page.entries.begin(), page.entries.end());
    std::swap(page.first, page.last);
    return page;
}

} // namespace

LogTableModel::LogTableModel(std::shared_ptr<TestLog> log, QObject *parent)
    : QAbstractTableModel(parent), m_log(std::move(log))
{
    connect(m_log.get(), &TestLog::entryAdded, this, &LogTableModel::insertEntry);
    connect(m_log.get(), &TestLog::reset, this, &LogTableModel::reloadWhenIdle);
    connect(m_log.get(), &TestLog::entryChanged, this, &LogTableModel::refreshEntry);
    connect(m_log.get(), &TestLog::entryRemoved, this, &LogTableModel::dropEntry);
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kLogColumnCount;
}

void LogTableModel::report(const LogStatus &status) const
{
    emit const_cast<LogTableModel *>(this)->problem(status);
}

void LogTableModel::readBlock(int block) const
{
    if (m_unreadable)
        return;
    const qint64 offset = qint64(block) * kBlockRows;
    const int want = int(std::min<qint64>(kBlockRows, m_count - offset));
    if (want <= 0)
        return;
    // Next to a block already read, the order goes on from its edge; else
    // the nearer end of the order is counted from.
    LogResult<LogPage> page;
    if (const auto before = m_blocks.constFind(block - 1);
        before != m_blocks.cend() && !before->rows.isEmpty()) {
        page = m_log->page(m_sort, before->last, want, kPreviewChars);
    } else if (const auto after = m_blocks.constFind(block + 1);
               after != m_blocks.cend() && !after->rows.isEmpty()) {
        page = m_log->page(reversed(m_sort), after->first, want, kPreviewChars);
        page.value = turnedAround(page.value);
    } else if (offset <= m_count / 2) {
        page = m_log->rows(m_sort, offset, want, kPreviewChars);
    } else {
        page = m_log->rows(reversed(m_sort), m_count - offset - want, want, kPreviewChars);
        page.value = turnedAround(page.value);
    }
    if (!page.ok() || !page.notice.isEmpty())
        report(page);
    if (!page.ok()) {
        m_unreadable = true;   // one message, not one per row
        return;
    }
    if (m_blocks.size() >= kMaxBlocks) {
        const auto oldest = std::min_element(m_blocks.begin(), m_blocks.end(),
                                             [](const Block &a, const Block &b) {
                                                 return a.used < b.used;
                                             });
        m_blocks.erase(oldest);
    }
    m_blocks.insert(block, {page.value.entries, page.value.first, page.value.last, ++m_clock});
}

const LogEntry *LogTableModel::rowAt(int row) const
{
    if (row < 0 || row >= m_count)
        return nullptr;
    const int block = row / kBlockRows;
    auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
        readBlock(block);
        it = m_blocks.find(block);
        if (it == m_blocks.end())
            return nullptr;
    }
    it->used = ++m_clock;
    const int at = row - block * kBlockRows;
    return at < it->rows.size() ? &it->rows[at] : nullptr;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    ++m_inCall;
    const auto done = qScopeGuard([this] { --m_inCall; });
    const LogEntry *row = rowAt(index.row());
    if (!row)
        return {};
    // A copy: reading a whole comment below goes to the log again.
    const LogEntry e = *row;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return column == kCommentColumn ? oneLine(e.comment) : logCellText(e, column);
    case Qt::EditRole:
        if (column != kCommentColumn)
            return logCellText(e, column);
        return e.commentComplete ? e.comment : fullComment(e.id).value_or(e.comment);
    case Qt::ToolTipRole:
        // The comment, up to a screenful; the editor shows all of it.
        if (column == kCommentColumn && !e.comment.isEmpty()) {
            const bool cut = !e.commentComplete || e.comment.size() > kToolTipChars;
            return cut ? e.comment.left(kToolTipChars) + QStringLiteral("\u2026") : e.comment;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kLogColumns[column].alignment | Qt::AlignVCenter);
    case EntryIdRole:
        return e.id;
    default:
        return {};
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kLogColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kLogColumns[section].header);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kLogColumns[section].alignment | Qt::AlignVCenter);
    // The short header in full, for a screen reader and on hover.
    if (role == Qt::AccessibleDescriptionRole || role == Qt::ToolTipRole)
        return QString::fromUtf8(kLogColumns[section].description);
    return {};
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == kCommentColumn && !m_log->isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

std::optional<QString> LogTableModel::fullComment(qint64 id) const
{
    const auto whole = m_log->entry(id);
    if (!whole.ok()) {
        report(whole);
        return std::nullopt;
    }
    return whole.value.comment;
}

bool LogTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != kCommentColumn)
        return false;
    ++m_inCall;
    const auto done = qScopeGuard([this] { --m_inCall; });
    const LogEntry *row = rowAt(index.row());
    if (!row)
        return false;
    const QString comment = value.toString();
    bool stale = false;
    const std::optional<LogEntry> shown = row->commentComplete ? std::optional(*row) : wholeEntry(*row, &stale);
    if (stale)
        report(changedElsewhere());
    if (!shown)
        return false;   // an edit of a cut comment never replaces the whole
    if (shown->comment == comment)
        return true;    // nothing changed, nothing to write
    const LogStatus st = m_log->updateComment(*shown, comment);
    if (!st.ok() || !st.notice.isEmpty())
        report(st);
    return st.ok();
}

void LogTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kLogColumnCount)
        return;
    const bool first = !m_sorted;
    m_sort = {LogColumn(column), order};
    m_sorted = true;
    if (first) {
        reload();
        return;
    }
    // The same entries in another order: none comes or goes, so the view
    // keeps its layout of a million rows and repaints what it shows.
    m_blocks.clear();
    m_unreadable = false;
    emit orderChanged();
}

void LogTableModel::reloadWhenIdle()
{
    // Never a reset from inside a call of the view's (a write made by
    // setData may have set the file aside).
    if (m_inCall == 0) {
        reload();
        return;
    }
    if (std::exchange(m_reloadQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        reload();
    });
}

void LogTableModel::reload()
{
    const auto tally = m_log->tally();
    if (!tally.ok() || !tally.notice.isEmpty())
        report(tally);
    beginResetModel();
    m_blocks.clear();
    m_unreadable = !tally.ok();
    m_count = tally.ok() ? int(std::min<qint64>(tally.value.count, INT_MAX)) : 0;
    endResetModel();
}

std::optional<LogEntry> LogTableModel::entryAt(int row, bool *stale) const
{
    ++m_inCall;
    const auto done = qScopeGuard([this] { --m_inCall; });
    const LogEntry *found = rowAt(row);
    if (!found)
        return std::nullopt;
    return found->commentComplete ? std::optional(*found) : wholeEntry(*found, stale);
}

std::optional<LogEntry> LogTableModel::wholeEntry(const LogEntry &row, bool *stale) const
{
    const auto whole = m_log->entry(row.id);
    if (!whole.ok()) {
        // Gone since the list read it, from a log that reads well: no
        // longer the entry shown.
        if (stale && m_log->tally().ok())
            *stale = true;
        else
            report(whole);
        return std::nullopt;
    }
    // What the list shows of it must be what the log holds, the rest of
    // the comment aside.
    if (!isAsShown(whole.value, row)) {
        if (stale)
            *stale = true;
        return std::nullopt;
    }
    return whole.value;
}

int LogTableModel::findRow(qint64 id) const
{
    if (const int held = rowOf(id); held >= 0)
        return held;
    const auto at = m_log->position(m_sort, id);
    if (!at.ok() || at.value >= m_count)
        return -1;
    const LogEntry *there = rowAt(int(at.value));
    return there && there->id == id ? int(at.value) : -1;
}

int LogTableModel::rowOf(qint64 id) const
{
    for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it)
        for (int i = 0; i < it->rows.size(); ++i)
            if (it->rows[i].id == id)
                return it.key() * kBlockRows + i;
    return -1;
}

void LogTableModel::insertEntry(qint64 id)
{
    // Where the order puts it; the rows around keep their places in view.
    const auto at = m_log->position(m_sort, id);
    if (!at.ok() || at.value > m_count) {
        reloadWhenIdle();
        return;
    }
    const int row = int(at.value);
    beginInsertRows({}, row, row);
    m_blocks.clear();   // their row numbers moved
    ++m_count;
    endInsertRows();
}

void LogTableModel::refreshEntry(qint64 id)
{
    // An edit may move the entry in the order (its time, a reading or the
    // comment sorted on): it goes to its new place, and the rows in view
    // and the current row follow it there.
    const int was = rowOf(id);
    const auto at = m_log->position(m_sort, id);
    if (!at.ok() || at.value >= m_count) {
        reloadWhenIdle();
        return;
    }
    const int now = int(at.value);
    if (was < 0) {
        // Not among those read: whatever is held may be out of place.
        emit layoutAboutToBeChanged();
        m_blocks.clear();
        emit layoutChanged();
        return;
    }
    if (was != now) {
        // Never rows moved under a call of the view's (a comment edit
        // ending while the list is sorted on comments).
        if (m_inCall > 0) {
            QTimer::singleShot(0, this, [this, id] { refreshEntry(id); });
            return;
        }
        // Qt counts the destination before the move.
        beginMoveRows({}, was, was, {}, now > was ? now + 1 : now);
        m_blocks.clear();
        endMoveRows();
        return;
    }
    const auto fresh = m_log->entry(id);
    if (!fresh.ok())
        return;
    // Found again: the read may have changed what is held.
    const int row = rowOf(id);
    if (row < 0)
        return;
    Block &block = m_blocks[row / kBlockRows];
    LogEntry &e = block.rows[row % kBlockRows];
    e = fresh.value;
    e.commentComplete = true;
    if (e.comment.size() > kPreviewChars) {
        e.comment.truncate(kPreviewChars);
        e.commentComplete = false;
    }
    emit dataChanged(index(row, 0), index(row, kLogColumnCount - 1));
}

void LogTableModel::dropEntry(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0) {
        reloadWhenIdle();   // not among those read: where it was is unknown
        return;
    }
    beginRemoveRows({}, row, row);
    m_blocks.clear();
    --m_count;
    endRemoveRows();
}

} // namespace tw::ui
