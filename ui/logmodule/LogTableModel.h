// The test log as the window's list shows it: every entry has its row from
// the start (the log is counted, not read), and the rows are read from the
// file in blocks as the list shows them, from whichever end of the order is
// nearer, never the whole log at once. Follows the log's changes as they
// are made.
#pragma once

#include "log/TestLog.h"

#include <QAbstractTableModel>
#include <QHash>

#include <memory>
#include <optional>

namespace tw::ui {

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBlockRows = 100;
    static constexpr int kMaxBlocks = 40;   // rows held: a few screens either way
    static constexpr int kPreviewChars = 2000;
    enum Role { EntryIdRole = Qt::UserRole + 1 };

    explicit LogTableModel(std::shared_ptr<TestLog> log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    LogSort sortOrder() const { return m_sort; }
    // The entry in a row as the list shows it, its comment whole; nullopt
    // when it cannot be read, or (`stale` set) when the log no longer holds
    // the entry the row shows.
    std::optional<LogEntry> entryAt(int row, bool *stale = nullptr) const;
    // The row of an entry among those read; -1 when it is not.
    int rowOf(qint64 id) const;
    // The row of an entry wherever the order puts it; -1 when it is gone.
    int findRow(qint64 id) const;

    // Counts the log afresh and drops what was read.
    void reload();

signals:
    // Something the user must be told (an error or a notice); the window
    // shows it once the current event is done.
    void problem(const tw::LogStatus &status);
    // Every row now holds another entry (the list was sorted anew); a
    // view shows its rows again. Cheaper than a reset, which lays out
    // every row of the view afresh.
    void orderChanged();

private:
    struct Block {
        QList<LogEntry> rows;
        LogCursor first, last;
        quint64 used = 0;
    };

    const LogEntry *rowAt(int row) const;
    void readBlock(int block) const;
    void report(const LogStatus &status) const;
    std::optional<QString> fullComment(qint64 id) const;
    // `row` with its comment whole, read again; nullopt (`stale` set when
    // the entry is no longer the one shown) when it cannot be.
    std::optional<LogEntry> wholeEntry(const LogEntry &row, bool *stale) const;
    void insertEntry(qint64 id);
    void refreshEntry(qint64 id);
    void dropEntry(qint64 id);
    void reloadWhenIdle();

    std::shared_ptr<TestLog> m_log;
    LogSort m_sort;
    int m_count = 0;
    mutable QHash<int, Block> m_blocks;
    mutable quint64 m_clock = 0;
    mutable bool m_unreadable = false;   // a read failed: no more until reloaded
    mutable int m_inCall = 0;            // inside data() or setData()
    bool m_reloadQueued = false;
    bool m_sorted = false;   // the view's first sort loads the list
};

} // namespace tw::ui
