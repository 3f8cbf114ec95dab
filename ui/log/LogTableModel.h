// The test log as the window's list shows it: pages of entries loaded from
// the file as the list scrolls, sorted by the file, never the whole log at
// once. Follows the log's changes as they are made.
#pragma once

#include "log/TestLog.h"

#include <QAbstractTableModel>

#include <memory>
#include <optional>

namespace tw::ui {

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;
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
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    LogSort sortOrder() const { return m_sort; }
    // The entry in a row, its comment whole.
    std::optional<LogEntry> entryAt(int row) const;
    int rowOf(qint64 id) const;

    // Drops what is loaded and loads the first page afresh.
    void reload();

signals:
    // Something the user must be told (an error or a notice); the window
    // shows it once the current event is done.
    void problem(const tw::LogStatus &status);

private:
    void loadPage();
    void refreshEntry(qint64 id);
    void dropEntry(qint64 id);
    QString fullComment(int row) const;

    std::shared_ptr<TestLog> m_log;
    LogSort m_sort;
    QList<LogEntry> m_rows;
    std::optional<LogCursor> m_last;
    bool m_atEnd = false;
    bool m_busy = false;
    bool m_reloadPending = false;
};

} // namespace tw::ui
