#include "drawer/panel/Toast.h"

#include "ui/Announcer.h"
#include "ui/Easing.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <memory>

namespace sw {
namespace {

constexpr int paddingX = 14;
constexpr int paddingY = 7;

} // namespace

Toast::Toast(Scheduler *scheduler, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_animation(new FrameAnimation(*scheduler, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Announcer::makeNotification(this);
    hide();
    if (parent)
        parent->installEventFilter(this);
}

Toast::~Toast()
{
    m_pendingHide.cancel();
    m_animation->stop();
}

QString Toast::copiedText()
{
    return QStringLiteral("Copied");
}

QString Toast::deletedText()
{
    return textForPeople(QStringLiteral("Deleted · ⌘Z to undo"));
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
    m_pendingHide.cancel();
    m_text = text;
    m_shownText = text;
    setAccessibleName(text);
    if (isHidden())
        m_presence = 0;
    else
        hide(); // shown again at once: a screen reader hears every toast, the same text too
    place();
    show();
    raise();
    update();
    // A toast on show takes the new text in place; one that is leaving comes back.
    if (m_presence < 1 || m_animation->isRunning())
        animate(true);
    m_pendingHide = m_scheduler->after(visibleFor, [this] { clear(); });
}

void Toast::clear()
{
    m_text.reset();
    // The notification keeps its name: a screen reader reads it when it gets to the event, which
    // under load may be after the text has gone.
    animate(false);
}

void Toast::animate(bool in)
{
    const double from = m_presence;
    const Scheduler::Duration duration = in ? fadeInFor : fadeOutFor;
    m_animation->start(
        duration,
        [this, in, from](double t) {
            setPresence(in ? from + (1 - from) * easeOut(t) : from * (1 - easeIn(t)));
        },
        [this, in] {
            if (!in)
                hide();
        });
}

void Toast::setPresence(double presence)
{
    m_presence = std::clamp(presence, 0.0, 1.0);
    place();
    update();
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

QString Toast::drawnText() const
{
    QString line = m_shownText;
    for (QChar &c : line) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    if (!parentWidget())
        return line;
    // A long pinboard name must not push the chip past the drawer's edges.
    const int available = std::max(0, parentWidget()->width() - 4 * paddingX);
    return QFontMetrics(chipFont()).elidedText(line, Qt::ElideRight, available);
}

QSize Toast::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    return {metrics.horizontalAdvance(drawnText()) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

void Toast::place()
{
    const QSize size = sizeHint();
    resize(size);
    if (!parentWidget())
        return;
    const int parentHeight = parentWidget()->height();
    const int lift = m_keyHintsShown ? 46 : 22;
    const int rest = parentHeight - lift - size.height();
    // Coming in, the chip rises from just below the bottom edge.
    const int y = rest + qRound((1 - m_presence) * (parentHeight - rest));
    move((parentWidget()->width() - size.width()) / 2, y);
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent *)
{
    if (m_presence <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_presence);
    painter.fillRect(rect(), Palette::textPrimary(palette()));
    painter.setFont(chipFont());
    painter.setPen(Palette::surfaceBackground(palette()));
    painter.drawText(rect(), Qt::AlignCenter, drawnText());
}

} // namespace sw
