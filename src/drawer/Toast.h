#pragma once

#include <QWidget>

#include <optional>

#include "platform/Scheduler.h"

namespace sw {

// The drawer's short confirmation ("Copied", "Deleted · Ctrl+Z to undo", "Pinned to …"): an
// inverted chip above the bottom edge of its parent. One at a time: a new text replaces the shown
// one at once and restarts the 1.8 s after which it hides. Texts are given with the key symbols
// and shown with key names for people. Ignores the pointer. Main thread only.
class Toast : public QWidget
{
    Q_OBJECT

public:
    static constexpr Scheduler::Duration visibleFor{1800};

    Toast(Scheduler *scheduler, QWidget *parent);
    ~Toast() override;

    void showToast(const QString &text);
    // The text on show, absent when none.
    std::optional<QString> text() const { return m_text; }

    // The key-hint bar lifts the toast: 46 above the parent's bottom edge with it, 22 without.
    void setKeyHintsShown(bool shown);

    static QString copiedText();
    static QString deletedText();
    static QString pinnedText(const QString &pinboardName);
    static QString removedText(const QString &pinboardName);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clear();
    void place();
    QFont chipFont() const;

    Scheduler *m_scheduler;
    TaskHandle m_pendingHide;
    std::optional<QString> m_text;
    bool m_keyHintsShown = true;
};

} // namespace sw
