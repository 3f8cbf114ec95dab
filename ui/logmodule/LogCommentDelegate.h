// Edits a comment in its cell: a comment box over the cell, saved when
// the edit ends (focus leaves it, Tab, Ctrl+Enter, or the window closes);
// Esc gives up the change.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

namespace tw::ui {

class CommentEdit;

class LogCommentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogCommentDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Saves and closes an edit still open.
    void finishEditing();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    mutable QPointer<CommentEdit> m_editor;
};

} // namespace tw::ui
