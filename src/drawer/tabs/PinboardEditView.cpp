/*
 * An inline editor with a name field and a row of painted colour dots, which reports edits through
 * callbacks and saves nothing itself. While it is shown, an event filter on the application turns
 * Return, Enter and Escape in its window into onSave and onCancel. Clicking a dot calls
 * onColorChanged without changing m_color, so the ring moves when setColor is called. setName and
 * setColor put values in without calling the change callbacks, so an owner can answer a callback
 * with them without starting a loop.
 */
#include "drawer/tabs/PinboardEditView.h"

#include "drawer/cards/CardTexts.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace sw {
namespace {

// Padding 8 left and right, 6 above and below; rows 4 apart.
constexpr int padX = 8;
constexpr int padY = 6;
constexpr int rowSpacing = 4;
constexpr int nameDot = 6;
constexpr int nameSpacing = 6;
constexpr int colorDot = 10;
// Equal to nameDot + nameSpacing, so the first colour dot lines up with the left edge of the name
// field, at x = 8 + 12 = 20.
constexpr int colorIndent = 12;
constexpr int colorSpacing = 4;

} // namespace

PinboardEditView::PinboardEditView(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font = m_field->font();
    font.setPixelSize(12);
    m_field->setFont(font);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Untitled"));
    m_field->setAccessibleName(QStringLiteral("Pinboard name"));
    m_field->setFixedWidth(fieldWidth);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // Stays for the editor's whole life, unlike the filter on the application, which showEvent
    // adds and hideEvent removes.
    m_field->installEventFilter(this);

    // Read after the font and the style sheet are set, because both affect the size hint.
    const int fieldHeight = m_field->sizeHint().height();
    m_field->move(padX + nameDot + nameSpacing, padY);
    m_field->resize(fieldWidth, fieldHeight);
    const int width = padX + nameDot + nameSpacing + fieldWidth + padX;
    // Eight dots and seven gaps: 12 + 80 + 28 = 120. The count is written out here, while painting
    // and hit testing walk allPinboardColors, so a change in the number of colours has to be made
    // here too.
    const int colorRowWidth = colorIndent + 8 * colorDot + 7 * colorSpacing;
    setFixedSize(std::max(width, padX + colorRowWidth + padX),
                 padY + fieldHeight + rowSpacing + colorDot + padY);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // textChanged also fires for setText, so the flag keeps names set by setName from being
        // reported as typing.
        if (!m_settingName && m_callbacks.onNameChanged)
            m_callbacks.onNameChanged(text);
    });
}

QString PinboardEditView::name() const
{
    return m_field->text();
}

void PinboardEditView::setName(const QString &name)
{
    // setText moves the text cursor to the end and clears the undo history, so setting the same
    // name again must not disturb someone who is typing.
    if (name == m_field->text())
        return;
    m_settingName = true;
    m_field->setText(name);
    m_settingName = false;
}

void PinboardEditView::setColor(PinboardColor color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void PinboardEditView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Return and Esc belong to the editor while it is open, wherever a click left the focus.
    qApp->installEventFilter(this);
    // The field takes the focus as soon as the editor appears, without a click.
    setFocused(true);
    // Qt sends no focus event to a field in a window that is not active, so the focus is also
    // reported here directly.
    if (m_callbacks.onFocusChanged)
        m_callbacks.onFocusChanged(true);
}

void PinboardEditView::hideEvent(QHideEvent *event)
{
    // Has to pair with the install in showEvent: a hidden editor that kept the filter would go on
    // swallowing Return and Escape in its window.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void PinboardEditView::setFocused(bool focused)
{
    // Giving up the focus acts only if the field holds it, so the focus of another widget is left
    // alone.
    if (focused)
        m_field->setFocus(Qt::OtherFocusReason);
    else if (m_field->hasFocus())
        m_field->clearFocus();
}

QRect PinboardEditView::nameDotRect() const
{
    // Centred on the field's height: for a field 16 high, the dot's top is 6 + (16 - 6) / 2 = 11.
    return {padX, padY + (m_field->height() - nameDot) / 2, nameDot, nameDot};
}

QRect PinboardEditView::colorDotRect(PinboardColor color) const
{
    // A dot's place follows from the colour's position in allPinboardColors: index 2 starts at x =
    // 8 + 12 + 2 * 14 = 48.
    const int index = int(std::find(allPinboardColors.begin(), allPinboardColors.end(), color) -
                          allPinboardColors.begin());
    const int top = padY + m_field->height() + rowSpacing;
    return {padX + colorIndent + index * (colorDot + colorSpacing), top, colorDot, colorDot};
}

void PinboardEditView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), Palette::surfaceRaised(pal));
    painter.setPen(QPen(Palette::surfaceElevated(pal), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    // Switched on only after the frame is drawn, so the straight border is not smoothed while the
    // round dots are.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CardTexts::pinboardColor(m_color));
    painter.drawEllipse(nameDotRect());
    for (const PinboardColor color : allPinboardColors) {
        const QRectF dot = colorDotRect(color);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CardTexts::pinboardColor(color));
        painter.drawEllipse(dot);
        if (color == m_color) {
            QColor ring = Palette::textPrimary(pal);
            ring.setAlphaF(0.8f);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(dot);
        }
    }
}

void PinboardEditView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A colour is only chosen here; saving stays with Return.
    for (const PinboardColor color : allPinboardColors) {
        // Growing each dot by 2 on every side fills the gaps of 4, so neighbouring targets of 14
        // meet without overlapping.
        if (colorDotRect(color).adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
            if (m_callbacks.onColorChanged)
                m_callbacks.onColorChanged(color);
            // The dots are not fields: typing goes on in the name.
            setFocused(true);
            return;
        }
    }
}

bool PinboardEditView::takesKey(QObject *watched, QEvent *event) const
{
    // Qt sends ShortcutOverride before KeyPress for a key that might be a shortcut, so both have
    // to be claimed. Both are QKeyEvents, which makes the cast below valid.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    // A filter on the application sees events for all kinds of objects, including QWindows, which
    // this cast drops. The window test leaves the keys of dialogs and other windows alone.
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window())
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool PinboardEditView::eventFilter(QObject *watched, QEvent *event)
{
    if (takesKey(watched, event)) {
        // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary KeyPress, and
        // the callbacks run on that second event, so one press does not save twice.
        event->accept();
        // Claims the key before any shortcut of the window sees it.
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            if (m_callbacks.onCancel)
                m_callbacks.onCancel();
        } else if (m_callbacks.onSave) {
            m_callbacks.onSave();
        }
        // The key is consumed even with no callback set, and no member is used after a callback
        // has run.
        return true;
    }
    // Focus changes are only observed: the event goes on to the base filter and then to the field.
    if (watched == m_field && event->type() == QEvent::FocusIn && m_callbacks.onFocusChanged)
        m_callbacks.onFocusChanged(true);
    if (watched == m_field && event->type() == QEvent::FocusOut && m_callbacks.onFocusChanged)
        m_callbacks.onFocusChanged(false);
    return QWidget::eventFilter(watched, event);
}

} // namespace sw
