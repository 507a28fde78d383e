#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

namespace sw {

class FrameAnimation;
class Scheduler;

// The feedback text at the end of the quick-actions bar's header. A new text fades in while it
// grows from nothing about its centre; when the message goes, the last text fades and shrinks
// away, then the view hides. Both take 0.2 s of Scheduler frames, eased in and out. Main thread
// only.
class FeedbackMessageView : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds animationDuration{200};

    explicit FeedbackMessageView(Scheduler &scheduler, QWidget *parent = nullptr);

    void setMessage(const std::optional<QString> &message);
    // The text drawn (the last message while it leaves).
    QString text() const { return m_text; }
    bool hasMessage() const { return m_hasMessage; }
    // 0 gone, 1 fully shown: both the opacity and the scale.
    double presence() const { return m_presence; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateTo(double target);

    FrameAnimation *m_animation;
    QString m_text;
    bool m_hasMessage = false;
    double m_presence = 0;
};

} // namespace sw
