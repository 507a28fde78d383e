/*
 * Shows one short text at a time as a chip placed over its parent and hides it after a delay.
 * Showing a text sets it, sizes and places the chip, then schedules the hide; the chip's size
 * follows from the text, so the text has to be set first. An event filter on the parent keeps the
 * chip in place as the parent resizes.
 */
#include "drawer/Toast.h"

#include "ui/KeyNames.h"
#include "ui/Palette.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace sw {
namespace {

constexpr int paddingX = 14;
constexpr int paddingY = 7;

} // namespace

Toast::Toast(Scheduler *scheduler, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    if (parent)
        parent->installEventFilter(this);
}

Toast::~Toast()
{
    // The scheduled task captures this, so it must not run after the toast is gone.
    m_pendingHide.cancel();
}

QString Toast::copiedText()
{
    return QStringLiteral("Copied");
}

QString Toast::deletedText()
{
    return QStringLiteral("Deleted · ⌘Z to undo");
}

QString Toast::pinnedText(const QString &pinboardName)
{
    return QStringLiteral("Pinned to ") + pinboardName;
}

QString Toast::removedText(const QString &pinboardName)
{
    return QStringLiteral("Removed from ") + pinboardName;
}

void Toast::showToast(const QString &text)
{
    // Without this, the hide scheduled for the previous text would cut the new one short.
    m_pendingHide.cancel();
    m_text = keyNamesForPeople(text, CommandKeyRole::InApplication);
    setAccessibleName(*m_text);
    place();
    show();
    // Siblings created or raised since the last toast would otherwise cover it.
    raise();
    update();
    m_pendingHide = m_scheduler->after(visibleFor, [this] { clear(); });
}

void Toast::clear()
{
    m_text.reset();
    setAccessibleName(QString());
    hide();
}

void Toast::setKeyHintsShown(bool shown)
{
    m_keyHintsShown = shown;
    place();
}

QFont Toast::chipFont() const
{
    QFont font(this->font());
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize Toast::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    const QString shown = m_text.value_or(QString());
    return {metrics.horizontalAdvance(shown) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

void Toast::place()
{
    const QSize size = sizeHint();
    resize(size);
    if (!parentWidget())
        return;
    const int lift = m_keyHintsShown ? 46 : 22;
    // Centred, with the lift kept free below: in an 800 by 300 parent, a chip of 100 by 28 lifted
    // by 46 lands at x 350, y 226.
    move((parentWidget()->width() - size.width()) / 2,
         parentWidget()->height() - lift - size.height());
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is only observed; the base result lets the parent go on to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent *)
{
    if (!m_text)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Palette::textPrimary(palette()));
    painter.setFont(chipFont());
    painter.setPen(Palette::surfaceBackground(palette()));
    painter.drawText(rect(), Qt::AlignCenter, *m_text);
}

} // namespace sw
