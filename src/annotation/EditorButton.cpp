/*
 * Paints a flat button from a symbol, a label and a Look, and keeps its size, checked state and
 * keyboard focus in step with what its owner sets. sizeHint() and paintEvent() measure the label
 * through the same labelFont() and shownLabelWidth(), so the room asked for fits what is drawn. A
 * click only reports: the owner answers with setActive(), which updates m_active, the checked
 * state and, for one of a group, the Tab stops of the siblings. Colours are worked out from the
 * palette during each paint.
 */
#include "annotation/EditorButton.h"

#include "annotation/EditorSymbols.h"
#include "ui/AccessibleFactory.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace sw {

namespace {

// Scales the alpha instead of replacing it, so a colour that is already translucent stays so:
// alpha 0.5 at opacity 0.5 gives 0.25.
QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

EditorButton::EditorButton(const QString &symbol, const QString &label, const Look &look,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_look(look)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    if (!label.isEmpty())
        setAccessibleName(label);
    // A default QSize is -1 by -1 and not valid, so a Look that leaves fixedSize alone skips this
    // and the layout goes by sizeHint().
    if (m_look.fixedSize.isValid())
        setFixedSize(widthFor(m_look), m_look.fixedSize.height());
}

void EditorButton::setLook(const Look &look)
{
    m_look = look;
    if (m_look.fixedSize.isValid())
        setFixedSize(widthFor(m_look), m_look.fixedSize.height());
    // Tells the layout that the hint may have changed, which a look sized by its padding depends
    // on.
    updateGeometry();
    update();
}

int EditorButton::widthFor(const Look &look) const
{
    if (!look.fixedSize.isValid())
        return sizeHint().width();
    int width = look.fixedSize.width();
    // With a fixed width of 40, a label 50 wide and a labelRoom of 4, the width becomes max(40, 50
    // + 8) = 58. A shorter label leaves it at 40.
    if (look.showsLabel && look.labelRoom >= 0 && !text().isEmpty()) {
        // Built from the look passed in, not through labelFont(), which reads m_look: the caller
        // may be asking about a look that is not set.
        QFont font = this->font();
        font.setPixelSize(look.labelSize);
        if (look.mediumLabel)
            font.setWeight(QFont::Medium);
        width = std::max(width, QFontMetrics(font).horizontalAdvance(text()) + 2 * look.labelRoom);
    }
    return width;
}

int EditorButton::shownLabelWidth() const
{
    // The 0 also serves sizeHint() and paintEvent() as the sign that there is no label, so they
    // drop the gap beside the symbol as well.
    if (!m_look.showsLabel || text().isEmpty())
        return 0;
    return QFontMetrics(labelFont()).horizontalAdvance(text());
}

void EditorButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void EditorButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void EditorButton::setActive(bool active)
{
    if (isCheckable() && isChecked() != active) {
        // The owner's state holds, also when no sibling is active (no exclusive refusal).
        const bool exclusive = autoExclusive();
        // An auto-exclusive button that is checked refuses to be unchecked. With the flag off for
        // this one call the change goes through, and the siblings keep their checked state until
        // their own setActive().
        setAutoExclusive(false);
        setChecked(active);
        setAutoExclusive(exclusive);
    }
    if (m_active != active) {
        m_active = active;
        update();
    }
    // Runs even when m_active stayed the same, because the Tab stops depend on the state of the
    // whole group.
    if (autoExclusive())
        updateChoiceFocus();
}

void EditorButton::setChoice(Choice choice)
{
    // The order matters: setChecked() does nothing on a button that is not checkable. A button
    // made active before it was given a choice gets its checked state here.
    setCheckable(choice != Choice::none);
    setAutoExclusive(choice == Choice::oneOf);
    if (isCheckable())
        setChecked(m_active);
    if (autoExclusive())
        updateChoiceFocus();
}

// Works on the auto-exclusive buttons under the same parent, this one included. While the owner
// moves the choice from one to another there may briefly be two active buttons or none; each
// setActive() call computes the Tab stops afresh, so they are right once the last call is done.
void EditorButton::updateChoiceFocus()
{
    QList<EditorButton *> group;
    if (QWidget *parent = parentWidget()) {
        for (EditorButton *sibling :
             parent->findChildren<EditorButton *>(Qt::FindDirectChildrenOnly)) {
            if (sibling->autoExclusive())
                group.append(sibling);
        }
    }
    // One Tab stop for the group, on its choice (every button while there is none); the arrow
    // keys go through the group, as they do through radio buttons.
    const bool anyActive = std::any_of(group.cbegin(), group.cend(),
                                       [](const EditorButton *b) { return b->m_active; });
    for (EditorButton *button : std::as_const(group))
        button->setFocusPolicy(!anyActive || button->m_active ? Qt::TabFocus : Qt::NoFocus);
    // A choice made another way (a digit key) takes the keyboard along when it was on the
    // group, so the focus never rests on a choice no longer made.
    auto *focus = qobject_cast<EditorButton *>(QApplication::focusWidget());
    if (m_active && focus && focus != this && group.contains(focus))
        setFocus(Qt::OtherFocusReason);
}

void EditorButton::setDecorative()
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The role is picked from the text at the time of the call, so the label has to be in place
    // before.
    giveAccessibleRole(this, text().isEmpty() ? QAccessible::Graphic : QAccessible::StaticText);
}

void EditorButton::nextCheckState()
{
    // A click asks for the choice; the state it shows comes back through setActive().
}

void EditorButton::setColors(const EditorColor &foreground, const EditorColor &background)
{
    m_foreground = foreground;
    m_background = background;
    update();
}

QFont EditorButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(m_look.labelSize);
    if (m_look.mediumLabel)
        font.setWeight(QFont::Medium);
    return font;
}

QSize EditorButton::sizeHint() const
{
    if (m_look.fixedSize.isValid())
        return {widthFor(m_look), m_look.fixedSize.height()};
    const QFontMetrics metrics(labelFont());
    const int labelWidth = shownLabelWidth();
    const int symbolWidth = m_symbol.isEmpty() ? 0 : m_look.symbolSize;
    // The gap counts only between two visible parts. In a row, a symbol of 10, a label 40 wide and
    // a padding of 12 make 10 + 4 + 40 + 24 = 78.
    const int gap = labelWidth && symbolWidth ? 4 : 0;
    const int height = std::max(metrics.height(), symbolWidth);
    return {symbolWidth + gap + labelWidth + 2 * m_look.padding.width(),
            height + 2 * m_look.padding.height()};
}

void EditorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor primary = Palette::textPrimary(pal);
    // Later steps override earlier ones: the look's tints, then the active swap, then the button's
    // own colours, then the disabled grey. A button with its own colours therefore looks the same
    // active or not, and disabling it changes the symbol and label but leaves the background.
    QColor symbolColor = withAlpha(primary, m_look.symbolOpacity);
    QColor labelColor = withAlpha(primary, m_look.labelOpacity);
    QColor background = withAlpha(primary, m_look.backgroundOpacity);
    if (m_active) {
        symbolColor = labelColor = Palette::surfaceBackground(pal);
        background = primary;
    }
    if (m_foreground.isValid())
        symbolColor = labelColor = m_foreground.resolved(pal);
    if (m_background.isValid())
        background = m_background.resolved(pal);
    if (!isEnabled()) {
        symbolColor = labelColor = Palette::textSecondary(pal);
    }
    painter.fillRect(rect(), background);

    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const int labelWidth = shownLabelWidth();
    const int symbolSize = m_symbol.isEmpty() ? 0 : m_look.symbolSize;
    painter.setFont(font);
    if (m_look.arrangement == Arrangement::stacked) {
        const int gap = symbolSize && labelWidth ? 2 : 0;
        const int labelHeight = labelWidth ? metrics.height() : 0;
        // Centres symbol, gap and label as one block. In a height of 44, a symbol of 14 and a
        // label of 10 leave (44 - 14 - 2 - 10) / 2 = 9 above, so the label starts at 25.
        const int top = (height() - symbolSize - gap - labelHeight) / 2;
        if (symbolSize) {
            EditorSymbols::paint(painter, m_symbol,
                                 QRectF((width() - symbolSize) / 2.0, top, symbolSize, symbolSize),
                                 symbolColor);
        }
        if (labelWidth) {
            painter.setPen(labelColor);
            painter.drawText(QRect(0, top + symbolSize + gap, width(), labelHeight),
                             Qt::AlignCenter, text());
        }
    } else {
        const int gap = symbolSize && labelWidth ? 4 : 0;
        const int left = (width() - symbolSize - gap - labelWidth) / 2;
        if (symbolSize) {
            EditorSymbols::paint(
                painter, m_symbol,
                QRectF(left, (height() - symbolSize) / 2.0, symbolSize, symbolSize), symbolColor);
        }
        if (labelWidth) {
            painter.setPen(labelColor);
            painter.drawText(QRect(left + symbolSize + gap, 0, labelWidth, height()),
                             Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }
    // Drawn last, so that neither the background nor the content covers it.
    paintFocusRing(painter, *this);
}

} // namespace sw
