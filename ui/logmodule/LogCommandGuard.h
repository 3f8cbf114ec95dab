// While a long log command runs (a restore, an import, a write waiting for
// another Tidewell), no other can start in this program: its progress
// dialog waits a moment before it shows, so that quick commands never
// flash one, and meanwhile the event loop runs for it. Until the command
// ends, every click, key and wheel turn meant for any other window is
// dropped, and its close box does nothing — the dialog, once shown, is
// modal and would block them anyway —
// and one that arrives makes the dialog show at once, saying what runs. A
// busy cursor shows until the dialog does.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tw::ui {

class LogCommandGuard final : public QObject {
    Q_OBJECT
public:
    // `dialog`: the command's progress dialog, the one window input reaches.
    explicit LogCommandGuard(QWidget *dialog);
    ~LogCommandGuard() override;
    LogCommandGuard(const LogCommandGuard &) = delete;
    LogCommandGuard &operator=(const LogCommandGuard &) = delete;

    // The dialog is up: the busy cursor goes, the dialog shows its own.
    void dialogShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool reachesTheDialog(QObject *watched) const;

    QPointer<QWidget> m_dialog;
    bool m_busyCursor = false;
};

} // namespace tw::ui
