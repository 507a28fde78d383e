#include "ui/KeyHintBar.h"

#include "ui/KeyNames.h"
#include "ui/Palette.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace sw {
namespace {

constexpr int sideMargin = 20;
constexpr int entrySpacing = 16;
constexpr int chipToLabel = 6;
constexpr int chipPadding = 5;
constexpr int chipHeight = 16;
constexpr int minTrailingGap = 12;

QFont chipFont(const QFont &base)
{
    QFont font(base);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont textFont(const QFont &base)
{
    QFont font(base);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

KeyHintBar::KeyHintBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyHintBar::setHints(const QList<KeyHint> &hints)
{
    if (hints == m_hints)
        return;
    m_hints = hints;
    updateAccessibleName();
    updateGeometry();
    update();
}

void KeyHintBar::setTrailing(const std::optional<QString> &trailing)
{
    if (trailing == m_trailing)
        return;
    m_trailing = trailing;
    updateGeometry();
    update();
}

QString KeyHintBar::chipText(const KeyHint &hint)
{
    return keyNamesForPeople(hint.keys, CommandKeyRole::InApplication);
}

QString KeyHintBar::accessibleText(const KeyHint &hint)
{
    return hint.label + QStringLiteral(": ") + chipText(hint);
}

QList<KeyHintBar::EntryLayout> KeyHintBar::layoutEntries() const
{
    const QFontMetrics chipMetrics(chipFont(font()));
    const QFontMetrics labelMetrics(textFont(font()));
    QList<EntryLayout> entries;
    int x = sideMargin;
    const int chipTop = (barHeight - chipHeight) / 2;
    for (const KeyHint &hint : m_hints) {
        const int chipWidth = chipMetrics.horizontalAdvance(chipText(hint)) + 2 * chipPadding;
        const QRect chip(x, chipTop, chipWidth, chipHeight);
        const int labelWidth = labelMetrics.horizontalAdvance(hint.label);
        const QRect label(chip.right() + 1 + chipToLabel, 0, labelWidth, barHeight);
        entries.append({chip, label});
        x = label.right() + 1 + entrySpacing;
    }
    return entries;
}

QList<QRect> KeyHintBar::chipRects() const
{
    QList<QRect> rects;
    for (const EntryLayout &entry : layoutEntries())
        rects.append(entry.chip);
    return rects;
}

int KeyHintBar::trailingLeft() const
{
    // The row's spacing also runs before and after the flexible space.
    const QList<EntryLayout> entries = layoutEntries();
    const int gapStart =
        entries.isEmpty() ? sideMargin : entries.last().label.right() + 1 + entrySpacing;
    return gapStart + minTrailingGap + entrySpacing;
}

QSize KeyHintBar::sizeHint() const
{
    const QList<EntryLayout> entries = layoutEntries();
    int width = entries.isEmpty() ? sideMargin : entries.last().label.right() + 1 + entrySpacing;
    width += minTrailingGap;
    if (m_trailing)
        width += entrySpacing + QFontMetrics(textFont(font())).horizontalAdvance(*m_trailing);
    return {width + sideMargin, barHeight};
}

void KeyHintBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), Palette::surfaceBackground(pal));
    painter.fillRect(QRect(0, 0, width(), 1), Palette::surfaceElevated(pal));

    const QList<EntryLayout> entries = layoutEntries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const EntryLayout &entry = entries[i];
        painter.fillRect(entry.chip, Palette::surfaceRaised(pal));
        painter.setPen(QPen(Palette::surfaceBorder(pal), 1));
        painter.drawRect(entry.chip.adjusted(0, 0, -1, -1));
        painter.setFont(chipFont(font()));
        painter.setPen(Palette::textStrong(pal));
        painter.drawText(entry.chip, Qt::AlignCenter, chipText(m_hints[i]));
        painter.setFont(textFont(font()));
        painter.setPen(Palette::textSecondary(pal));
        painter.drawText(entry.label, Qt::AlignVCenter | Qt::AlignLeft, m_hints[i].label);
    }

    if (m_trailing) {
        // On a narrow bar the text gives way (elided) rather than running over the entries.
        const QFont font = textFont(this->font());
        const int left = trailingLeft();
        const QRect area(left, 0, std::max(0, width() - sideMargin - left), barHeight);
        const QString text =
            QFontMetrics(font).elidedText(*m_trailing, Qt::ElideRight, area.width());
        painter.setFont(font);
        painter.setPen(Palette::textTertiary(pal));
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignRight, text);
    }
}

void KeyHintBar::updateAccessibleName()
{
    QStringList parts;
    for (const KeyHint &hint : m_hints)
        parts.append(accessibleText(hint));
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

} // namespace sw
