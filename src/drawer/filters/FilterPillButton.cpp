/*
 * Draws one filter pill and turns mouse, keyboard and assistive input into the same clicked()
 * signal, leaving the choice to whoever listens. The selection is held in m_selected, and the
 * button's checked flag is kept as a copy of it: setSelected() writes both, while checkStateSet()
 * undoes a change of the flag that came from elsewhere and reports it as a click. The label's
 * weight, the colours and the tint are worked out from the selection and hover flags, so the
 * methods that change those flags ask for a repaint.
 */
#include "drawer/filters/FilterPillButton.h"

#include "drawer/filters/FilterPillAccessible.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace sw {
namespace {

constexpr int pillSymbolSide = 11;
constexpr int pillSpacing = 4;
constexpr int pillPaddingX = 10;
constexpr int pillPaddingY = 5;

QAccessibleInterface *pillFactory(const QString &key, QObject *object)
{
    // Qt passes class names with their namespace, here "sw::FilterPillButton", which is also what
    // className() gives. Null hands the query on to other factories.
    if (key != QLatin1String(FilterPillButton::staticMetaObject.className()))
        return nullptr;
    auto *pill = qobject_cast<FilterPillButton *>(object);
    return pill ? new FilterPillAccessible(pill) : nullptr;
}

} // namespace

FilterPillButton::FilterPillButton(FilterTag tag, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
{
    // The static initializer runs once, while the first pill is constructed, so the factory is in
    // place before a screen reader can ask about a pill.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pillFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Like the header's buttons: reached by Tab, so Space and Return are the pill's.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCheckable(true);
    setText(filterTagString(tag));
    setAccessibleName(QStringLiteral("Show ") + filterTagString(tag));
}

QString FilterPillButton::symbolFor(FilterTag tag)
{
    // There is no default case, so a compiler that checks enum switches can point out a filter
    // added without a symbol.
    switch (tag) {
    case FilterTag::All:
        return QStringLiteral("tray.full");
    case FilterTag::Links:
        return QStringLiteral("link");
    case FilterTag::Images:
        return QStringLiteral("photo");
    case FilterTag::Files:
        return QStringLiteral("doc");
    case FilterTag::Code:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case FilterTag::Colors:
        return QStringLiteral("paintpalette");
    case FilterTag::Emails:
        return QStringLiteral("envelope");
    case FilterTag::Json:
        return QStringLiteral("curlybraces");
    case FilterTag::Phones:
        return QStringLiteral("phone");
    }
    return {};
}

void FilterPillButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FilterPillButton::checkStateSet()
{
    QAbstractButton::checkStateSet();
    if (isChecked() == m_selected)
        return;
    // The flag is put back first: the nested checkStateSet() then finds both values equal and
    // stops, and listeners of clicked() see the true state. When an unselected pill is checked
    // from elsewhere, the flag returns to false, clicked(false) goes out, and the row's
    // setSelected(true) then checks it for real.
    setChecked(m_selected);
    Q_EMIT clicked(m_selected);
}

void FilterPillButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    // Set before setChecked(), which calls checkStateSet(): with the old value still here, the
    // change would be undone and reported as a click.
    m_selected = selected;
    setChecked(selected);
    // The label's weight changes with the selection, and with it the pill's width.
    updateGeometry();
    update();
}

double FilterPillButton::backgroundOpacity() const
{
    if (m_selected)
        return 0.18;
    return m_hovered ? 0.1 : 0.05;
}

QFont FilterPillButton::labelFont() const
{
    QFont font(this->font());
    font.setPixelSize(11);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

QSize FilterPillButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The same sum as in paintEvent(), and the two must agree. A label 30 px wide gives 11 + 4 +
    // 30 = 45, and with the padding 45 + 2 * 10 = 65 for the pill.
    const int content = pillSymbolSide + pillSpacing + metrics.horizontalAdvance(text());
    return {content + 2 * pillPaddingX,
            std::max(metrics.height(), pillSymbolSide) + 2 * pillPaddingY};
}

void FilterPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    QColor tint = Palette::textPrimary(pal);
    tint.setAlphaF(backgroundOpacity());
    painter.fillRect(rect(), tint);

    const QColor foreground = m_selected ? Palette::textPrimary(pal) : Palette::textSecondary(pal);
    const QFontMetrics metrics(labelFont());
    const int content = pillSymbolSide + pillSpacing + metrics.horizontalAdvance(text());
    const int x = (width() - content) / 2;
    SymbolIcon::paint(painter, symbolFor(m_tag),
                      QRectF(x, (height() - pillSymbolSide) / 2.0, pillSymbolSide, pillSymbolSide),
                      foreground);
    painter.setFont(labelFont());
    painter.setPen(foreground);
    painter.drawText(QRect(x + pillSymbolSide + pillSpacing, 0, width(), height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
    paintFocusRing(painter, *this);
}

void FilterPillButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FilterPillButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace sw
