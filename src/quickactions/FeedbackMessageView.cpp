/*
 * Shows a short text whose opacity and scale both follow m_presence. setMessage() picks the
 * target, animateTo() moves the presence towards it frame by frame, and paintEvent() draws with
 * the current value. The text stays after its message is withdrawn, so that it can be drawn while
 * leaving.
 */
#include "quickactions/FeedbackMessageView.h"

#include "quickactions/QuickActionStyle.h"
#include "ui/FrameAnimation.h"
#include "ui/Palette.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QPainter>

namespace sw {
namespace {

QFont messageFont()
{
    return QuickActionStyle::font(10, QFont::Medium);
}

} // namespace

FeedbackMessageView::FeedbackMessageView(Scheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_animation(new FrameAnimation(scheduler, this))
{
    setVisible(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void FeedbackMessageView::setMessage(const std::optional<QString> &message)
{
    // Stored before any animation starts, because the finishing callback reads it to decide
    // whether to hide.
    m_hasMessage = message.has_value();
    if (message) {
        m_text = *message;
        setAccessibleName(m_text);
        updateGeometry();
        setVisible(true);
        animateTo(1);
    } else {
        setAccessibleName(QString());
        animateTo(0);
    }
    update();
}

void FeedbackMessageView::animateTo(double target)
{
    // Starting from the current presence avoids a jump when the direction turns midway: from 0.4
    // towards 1, half the eased way is 0.7.
    const double from = m_presence;
    // Presence may equal the target while a run is still heading elsewhere, as when a message is
    // withdrawn before its first frame; that case must not return here.
    if (from == target && !m_animation->isRunning())
        return;
    static const QEasingCurve easing(QEasingCurve::InOutQuad);
    m_animation->start(
        animationDuration,
        [this, from, target](double progress) {
            m_presence = from + (target - from) * easing.valueForProgress(progress);
            update();
        },
        [this] {
            if (!m_hasMessage) {
                m_text.clear();
                setVisible(false);
            }
        });
}

QSize FeedbackMessageView::sizeHint() const
{
    const QFontMetrics metrics(messageFont());
    return QSize(metrics.horizontalAdvance(m_text) + 2, metrics.height());
}

void FeedbackMessageView::paintEvent(QPaintEvent *)
{
    if (m_presence <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_presence);
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin, scaling and moving back makes the text grow about its
    // centre.
    p.translate(centre);
    p.scale(m_presence, m_presence);
    p.translate(-centre);
    p.setFont(messageFont());
    p.setPen(Palette::textPrimary(palette()));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace sw
