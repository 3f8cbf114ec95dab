/*
 * Feeds a table view from the log one page at a time. Loaded rows, the cursor after the last of
 * them and the at-end flag describe one position in one sort order, so they are reset together.
 * Comments may be held as shortened previews, and the whole text is read from the log when it is
 * needed. The log's signals drive updates: additions and resets reload the list, while changes and
 * removals touch a single row.
 */
#include "ui/log/LogTableModel.h"

#include "ui/log/LogColumns.h"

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

} // namespace

LogTableModel::LogTableModel(std::shared_ptr<TestLog> log, QObject *parent)
    : QAbstractTableModel(parent), m_log(std::move(log))
{
    // A new entry may belong anywhere in the current order, so the list is loaded again instead of
    // guessing its row.
    connect(m_log.get(), &TestLog::entryAdded, this, [this] { reload(); });
    connect(m_log.get(), &TestLog::reset, this, [this] { reload(); });
    connect(m_log.get(), &TestLog::entryChanged, this, &LogTableModel::refreshEntry);
    connect(m_log.get(), &TestLog::entryRemoved, this, &LogTableModel::dropEntry);
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kLogColumnCount;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LogEntry &e = m_rows[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return column == kCommentColumn ? oneLine(e.comment) : logCellText(e, column);
    case Qt::EditRole:
        // The editor must start from the whole comment; starting from a preview, saving would cut
        // off the rest.
        return column == kCommentColumn ? fullComment(index.row()) : logCellText(e, column);
    case Qt::ToolTipRole:
        // The comment, up to a screenful; the editor shows all of it.
        if (column == kCommentColumn && !e.comment.isEmpty()) {
            // A complete comment of 600 characters shows as it is; one of 601, or any preview,
            // gets the ellipsis.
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
    return {};
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == kCommentColumn && !m_log->isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

QString LogTableModel::fullComment(int row) const
{
    const LogEntry &e = m_rows[row];
    if (e.commentComplete)
        return e.comment;
    // The row holds only a preview, so the log is asked on each call and the result is not kept.
    const auto whole = m_log->entry(e.id);
    return whole.ok() ? whole.value.comment : e.comment;
}

bool LogTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != kCommentColumn)
        return false;
    const QString comment = value.toString();
    if (comment == fullComment(index.row()))
        return true;   // nothing changed, nothing to write
    // The row is not altered here; refreshEntry does that when the log signals the change.
    const LogStatus st = m_log->updateComment(m_rows[index.row()].id, comment);
    if (!st.ok() || !st.notice.isEmpty())
        emit problem(st);
    return st.ok();
}

bool LogTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void LogTableModel::fetchMore(const QModelIndex &parent)
{
    // The busy check stops a second read from starting inside the first and adding the same page
    // twice.
    if (parent.isValid() || m_atEnd || m_busy)
        return;
    loadPage();
}

void LogTableModel::loadPage()
{
    // While this is set, a reload caused by the read itself is only noted, so rows and cursor stay
    // put until the page is added.
    m_busy = true;
    const auto page = m_log->page(m_sort, m_last, kPageSize, kPreviewChars);
    m_busy = false;
    if (!page.ok() || !page.notice.isEmpty())
        emit problem(page);
    if (!page.ok()) {
        m_atEnd = true;   // no retry loop from the view
    } else {
        if (!page.value.entries.isEmpty()) {
            const int first = int(m_rows.size());
            // The range is inclusive: 100 new rows after 100 loaded ones are 100 to 199. An empty
            // page has no valid range, hence the check above.
            beginInsertRows({}, first, first + int(page.value.entries.size()) - 1);
            m_rows += page.value.entries;
            m_last = page.value.last;
            endInsertRows();
        }
        m_atEnd = page.value.atEnd;
    }
    // A change made while this page was read (the file set aside, say).
    if (std::exchange(m_reloadPending, false))
        reload();
}

void LogTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= kLogColumnCount)
        return;
    // The cursor belongs to the old order, so the loaded pages cannot be kept.
    m_sort = {LogColumn(column), order};
    reload();
}

void LogTableModel::reload()
{
    if (m_busy) {
        m_reloadPending = true;
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_last.reset();
    m_atEnd = false;
    endResetModel();
    loadPage();
}

std::optional<LogEntry> LogTableModel::entryAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    // Works on a copy, leaving the list with its preview.
    LogEntry e = m_rows[row];
    if (!e.commentComplete) {
        e.comment = fullComment(row);
        e.commentComplete = true;
    }
    return e;
}

int LogTableModel::rowOf(qint64 id) const
{
    // Searches loaded rows only; -1 can also mean an entry not scrolled to yet.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

void LogTableModel::refreshEntry(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    const auto fresh = m_log->entry(id);
    if (!fresh.ok())
        return;
    LogEntry &e = m_rows[row];
    e.comment = fresh.value.comment;
    e.commentComplete = true;
    // Keeps the preview limit: a comment of 2500 characters is held as its first 2000 and marked
    // incomplete. The row keeps its place until the next reload.
    if (e.comment.size() > kPreviewChars) {
        e.comment.truncate(kPreviewChars);
        e.commentComplete = false;
    }
    emit dataChanged(index(row, 0), index(row, kLogColumnCount - 1));
}

void LogTableModel::dropEntry(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

} // namespace tw::ui
