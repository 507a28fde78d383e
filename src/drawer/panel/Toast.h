#pragma once

#include <QWidget>

#include <optional>

#include "platform/Scheduler.h"
#include "ui/FrameAnimation.h"

namespace sw {

// The drawer's short confirmation ("Copied", "Deleted · Ctrl+Z to undo", "Pinned to …"): an
// inverted chip above the bottom edge of its parent. One at a time: a new text replaces the shown
// one at once and restarts the 1.8 s after which it hides. The chip rises from the bottom edge
// while it fades in (0.15 s, easing out) and sinks back while it fades out (0.2 s, easing in).
// The fixed texts come from the functions below with key names for people; a pinboard's name is
// shown as it is. Ignores the pointer. A screen reader reads it as a notification named by its
// text, spoken each time a toast shows. Main thread only.
class Toast : public QWidget
{
    Q_OBJECT

public:
    static constexpr Scheduler::Duration visibleFor{1800};
    static constexpr Scheduler::Duration fadeInFor{150};
    static constexpr Scheduler::Duration fadeOutFor{200};
    // The fades advance by counted frames, so a busy main thread stretches them rather than
    // skipping to the end.
    static constexpr Scheduler::Duration frameInterval = FrameAnimation::FrameInterval;

    Toast(Scheduler *scheduler, QWidget *parent);
    ~Toast() override;

    void showToast(const QString &text);
    // The text on show, absent when none; absent already while the chip fades out.
    std::optional<QString> text() const { return m_text; }
    // How far the chip has come in: 0 hidden at the parent's bottom edge, 1 at rest.
    double presence() const { return m_presence; }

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
    void animate(bool in);
    void setPresence(double presence);
    void place();
    QFont chipFont() const;
    // The drawn line: line breaks as spaces, cut with an ellipsis to the parent's width.
    QString drawnText() const;

    Scheduler *m_scheduler;
    TaskHandle m_pendingHide;
    // Counted by frames: a busy main thread lengthens a fade instead of skipping it.
    FrameAnimation *m_animation;
    std::optional<QString> m_text;
    // Stays drawn while the chip leaves.
    QString m_shownText;
    double m_presence = 0;
    bool m_keyHintsShown = true;
};

} // namespace sw
