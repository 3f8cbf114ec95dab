#include "ui/logmodule/LogCommentDelegate.h"

#include "ui/logmodule/CommentEdit.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace tw::ui {

LogCommentDelegate::LogCommentDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // An edit the view closed itself (the focus left it) is over: its box is
    // only waiting to be deleted, and saving it again would hand the view a
    // box it no longer knows.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget *editor) {
        if (editor == m_editor)
            m_editor = nullptr;
    });
}

QWidget *LogCommentDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    auto *editor = new CommentEdit(parent);
    editor->setObjectName(QStringLiteral("commentEditor"));
    m_editor = editor;
    return editor;
}

void LogCommentDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<CommentEdit *>(editor);
    // Set once: a refresh of the row must not undo what is being typed.
    if (box->property("tw_filled").toBool())
        return;
    box->setComment(index.data(Qt::EditRole).toString());
    box->setProperty("tw_filled", true);
    box->moveCursor(QTextCursor::End);
}

void LogCommentDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *box = static_cast<CommentEdit *>(editor);
    // A comment over the cap was only shown, broken into display lines.
    if (box->isOverLong())
        return;
    model->setData(index, box->toPlainText(), Qt::EditRole);
}

void LogCommentDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    // A few lines tall, over the rows below, inside the list.
    const QWidget *viewport = editor->parentWidget();
    QRect r = option.rect;
    const int lines = option.fontMetrics.lineSpacing() * 5 + 8;
    r.setHeight(std::min(std::max(r.height(), lines), viewport->height()));
    if (r.bottom() > viewport->height() - 1)
        r.moveBottom(viewport->height() - 1);
    editor->setGeometry(r);
}

void LogCommentDelegate::finishEditing()
{
    if (!m_editor)
        return;
    CommentEdit *editor = m_editor;
    m_editor = nullptr;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool LogCommentDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrlEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier);
        if (ctrlEnter || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            finishEditing();
            return true;
        }
    }
    // The box that says a comment is full takes the focus for a moment; the
    // edit goes on under it.
    if (event->type() == QEvent::FocusOut && object == m_editor && m_editor->isTellingLimit())
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace tw::ui
