/*
 * Draws what lies on top of a card: a corner badge, a quick-access number and the selection
 * border. Selection and number each have a transition between 0 and 1, and one repeating scheduler
 * task advances both, frame by frame. Setters compare against the requested state, then either
 * start a transition and the task or jump straight to the end. The task cancels itself once
 * neither transition is running. The number being drawn is kept apart from the requested one, so
 * it can still be painted while it fades out.
 */
#include "drawer/cards/CardOverlay.h"

#include "ui/Easing.h"
#include "ui/Palette.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sw {

namespace {

// The quick-access number grows from (almost) nothing: a zero scale cannot be drawn.
constexpr double smallestScale = 0.00001;

QFont cornerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    return font;
}

QFont quickAccessFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

// Linear blend per channel, alpha included: from 0.2 to 0.6 at amount 0.5 gives 0.4.
QColor mixed(const QColor &from, const QColor &to, double amount)
{
    const auto mix = [amount](float a, float b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

// Starts from the value now shown, so reversing midway does not jump: turned back at 0.6, it runs
// from 0.6 to 0 over a full duration.
void CardOverlay::Transition::start(double to)
{
    from = value;
    target = to;
    frames = 0;
}

// An absent frame count marks a transition at rest, with value, start and target all equal.
void CardOverlay::Transition::jump(double to)
{
    value = from = target = to;
    frames.reset();
}

// Advances by one frame and tells whether a redraw is needed. Progress counts frames, not elapsed
// time, so late ticks lengthen the transition. With a 120 ms duration and 16 ms frames, for
// example, frame 8 gives 128/120, which is cut to 1.
bool CardOverlay::Transition::step()
{
    if (!frames)
        return false;
    const double t =
        std::min(1.0, double(++*frames * frameInterval.count()) / double(duration.count()));
    value = from + (target - from) * easeOut(t);
    // Lands exactly on the target and ends the transition; true is still returned so that the last
    // value gets drawn.
    if (t >= 1)
        jump(target);
    return true;
}

CardOverlay::CardOverlay(Scheduler *scheduler, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CardOverlay::~CardOverlay()
{
    // The repeating task captures this and must not outlive the overlay.
    m_ticker.cancel();
}

void CardOverlay::setSelected(bool selected, bool animated)
{
    const double target = selected ? 1 : 0;
    // Compared with the target, not the current value, so a repeated request during a transition
    // does not restart it.
    if (target == m_selection.target)
        return;
    if (animated && m_scheduler) {
        m_selection.start(target);
        ensureTicking();
        return;
    }
    // This also ends a running transition; if the ticker is still active, its next tick finds no
    // frames left here.
    m_selection.jump(target);
    update();
}

void CardOverlay::setCornerBadge(const std::optional<QString> &text)
{
    if (text == m_cornerBadge)
        return;
    m_cornerBadge = text;
    update();
}

void CardOverlay::setQuickAccessNumber(std::optional<int> number, bool animated)
{
    if (number == m_quickAccessNumber)
        return;
    // Only appearing and disappearing are animated. A change from 3 to 5 swaps the digit at once
    // and leaves a running transition alone.
    const bool presenceChanges = number.has_value() != m_quickAccessNumber.has_value();
    m_quickAccessNumber = number;
    // A cleared number is not copied, so the old one stays available for the fade-out.
    if (number)
        m_drawnNumber = number;
    // Requested before settling, which may drop the drawn number and leave the rectangle empty.
    update(quickAccessRect());
    if (!presenceChanges)
        return;
    const double target = number ? 1 : 0;
    if (animated && m_scheduler) {
        m_quickAccess.start(target);
        ensureTicking();
        return;
    }
    m_quickAccess.jump(target);
    settleQuickAccess();
}

// Brings both transitions to their targets at once, including dropping a number that was fading
// out.
void CardOverlay::finishTransitions()
{
    m_ticker.cancel();
    m_selection.jump(m_selection.target);
    m_quickAccess.jump(m_quickAccess.target);
    settleQuickAccess();
    update();
}

void CardOverlay::ensureTicking()
{
    // One task serves both transitions; a second one would advance each of them twice per frame.
    if (!m_ticker.isActive())
        m_ticker = m_scheduler->every(frameInterval, [this] { tick(); });
}

void CardOverlay::tick()
{
    // Only the border strips and the number's square are drawn again, not the card below.
    if (m_selection.step())
        update(borderRegion());
    // Taken before the step settles: after the last fade-out frame the drawn number is gone and
    // the rectangle would be empty.
    const QRect number = quickAccessRect();
    if (m_quickAccess.step()) {
        update(number);
        settleQuickAccess();
    }
    if (!m_selection.frames && !m_quickAccess.frames)
        m_ticker.cancel();
}

void CardOverlay::settleQuickAccess()
{
    // Both conditions are needed: a requested number must stay, and one fading out must last until
    // its transition ends.
    if (!m_quickAccessNumber && !m_quickAccess.frames)
        m_drawnNumber.reset();
}

QRect CardOverlay::cornerBadgeRect() const
{
    if (!m_cornerBadge)
        return {};
    const QFontMetrics metrics(cornerFont());
    const QSize size(metrics.horizontalAdvance(*m_cornerBadge) + 12, metrics.height() + 6);
    // Anchored 8 points from the right and bottom edges: text 30 wide and 12 high in a 200 by 150
    // overlay gives a box of 42 by 18 at (150, 124).
    return QRect(QPoint(width() - 8 - size.width(), height() - 8 - size.height()), size);
}

QRect CardOverlay::quickAccessRect() const
{
    if (!m_drawnNumber)
        return {};
    return QRect(6, height() - 6 - 20, 20, 20);
}

QRegion CardOverlay::borderRegion() const
{
    // The widest border is 2 points.
    return QRegion(rect()).subtracted(QRegion(rect().adjusted(2, 2, -2, -2)));
}

void CardOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    if (m_cornerBadge) {
        const QRect box = cornerBadgeRect();
        painter.fillRect(box, Palette::surfaceElevated(p));
        painter.setFont(cornerFont());
        painter.setPen(Palette::textSecondary(p));
        painter.drawText(box, Qt::AlignCenter, *m_cornerBadge);
    }
    paintQuickAccess(painter);
    // Painted last, so the border stays on top of the badge and the number.
    paintBorder(painter);
}

void CardOverlay::paintQuickAccess(QPainter &painter)
{
    const double presence = m_quickAccess.value;
    if (!m_drawnNumber || presence <= 0)
        return;
    const QRectF box = quickAccessRect();
    painter.save();
    if (presence < 1) {
        // Maps presence onto a range that starts just above zero, since a zero scale would make
        // the transform impossible to invert.
        const double scale = smallestScale + (1 - smallestScale) * presence;
        painter.setOpacity(presence);
        // Moving the origin to the centre and back makes the square grow around its middle instead
        // of the overlay's corner.
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-box.center());
        painter.setRenderHint(QPainter::Antialiasing);
    }
    const QPalette &p = palette();
    painter.fillRect(box, Palette::textPrimary(p));
    painter.setFont(quickAccessFont());
    painter.setPen(Palette::surfaceBackground(p));
    painter.drawText(box, Qt::AlignCenter, QString::number(*m_drawnNumber));
    painter.restore();
}

void CardOverlay::paintBorder(QPainter &painter)
{
    const double amount = m_selection.value;
    const QPalette &p = palette();
    // The width grows with the selection from 1 to 2, so halfway it is 1.5. A wider line would
    // also need a wider border region, or its inner part would not be redrawn.
    const double line = 1 + amount;
    const QColor color = mixed(Palette::surfaceElevated(p), Palette::textPrimary(p), amount);
    // One filled ring, so corners are not covered twice while the colour is part transparent.
    QPainterPath ring;
    // With the odd-even rule the inner rectangle is a hole, so only the ring between the two is
    // filled.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(QRectF(rect()));
    ring.addRect(QRectF(rect()).adjusted(line, line, -line, -line));
    painter.save();
    // Smoothing is needed only in between, when the inner edge falls between whole coordinates; at
    // widths 1 and 2 the edges stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, amount > 0 && amount < 1);
    painter.fillPath(ring, color);
    painter.restore();
}

} // namespace sw
