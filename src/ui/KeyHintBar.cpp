/*
 * Lays out and paints a row of key chips with labels, plus an optional text at the right end.
 * layoutEntries() computes the rectangles from the hints and the widget's font each time, and
 * painting, size hint and the screen reader elements all take them from there. setHints() stores
 * the hints before it brings the elements in line, because these match the hints by index. Shown
 * texts are converted to names for people both when measured and when drawn, so the widths agree.
 */
#include "ui/KeyHintBar.h"

#include "ui/KeyNames.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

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

// Key symbols (↩ ⌫ ← →) drawn in the chip font are half a letter high and thin: they get a
// larger sans-serif face, so they stand as tall and as dark as the letters beside them.
QFont symbolFont(const QFont &base)
{
    QFont font(base);
    font.setFamily(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    return font;
}

// Covers the Unicode blocks Arrows and Miscellaneous Technical: ↩ (U+21A9) and ⌫ (U+232B) are
// symbols, while letters, digits and + are not.
bool isKeySymbol(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2190 && u <= 0x21FF) || (u >= 0x2300 && u <= 0x23FF);
}

// The chip's text cut into runs of symbols and of letters, each with its font.
struct ChipRun
{
    QString text;
    bool symbol;
};

// Starts a new run wherever the kind of character changes: "Ctrl+⌫" gives "Ctrl+" as letters and
// "⌫" as a symbol. Empty text gives no runs.
QList<ChipRun> chipRuns(const QString &text)
{
    QList<ChipRun> runs;
    for (const QChar c : text) {
        const bool symbol = isKeySymbol(c);
        if (runs.isEmpty() || runs.last().symbol != symbol)
            runs.append({QString(), symbol});
        runs.last().text.append(c);
    }
    return runs;
}

// Must measure the same runs and fonts that paintChipText() draws, or chips would not fit their
// text.
int chipTextWidth(const QString &text, const QFont &base)
{
    const QFontMetrics letters(chipFont(base));
    const QFontMetrics symbols(symbolFont(base));
    int width = 0;
    for (const ChipRun &run : chipRuns(text))
        width += (run.symbol ? symbols : letters).horizontalAdvance(run.text);
    return width;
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
    setAccessibleName(QStringLiteral("Keyboard shortcuts"));
}

void KeyHintBar::setHints(const QList<KeyHint> &hints)
{
    if (hints == m_hints)
        return;
    m_hints = hints;
    updateEntryElements();
    updateGeometry();
    update();
}

void KeyHintBar::setTrailing(const std::optional<QString> &trailing)
{
    if (trailing == m_trailing)
        return;
    m_trailing = trailing;
    // The entries' places do not depend on the trailing text, so their elements stay as they are.
    updateGeometry();
    update();
}

QString KeyHintBar::chipText(const KeyHint &hint)
{
    return keyNamesForPeople(hint.keys, CommandKeyRole::InApplication);
}

QString KeyHintBar::accessibleText(const KeyHint &hint)
{
    // Symbols are read out as the keys' names.
    static const std::pair<const char16_t *, const char16_t *> spoken[] = {
        {u"←→", u"Left or Right Arrow"}, {u"⌫", u"Delete"}, {u"esc", u"Escape"}};
    QString keys = chipText(hint);
    // These names go in before spokenKeys() sees the text, which would read ⌫ as "Backspace" and
    // ←→ as two separate arrows.
    for (const auto &[symbol, name] : spoken)
        keys.replace(QString::fromUtf16(symbol), QString::fromUtf16(name));
    return textForPeople(hint.label) + QStringLiteral(": ") + spokenKeys(keys);
}

// Places chip and label of each entry from left to right. With a chip 30 wide and a label 40 wide,
// the chip covers 20 to 49, the label 56 to 95, and the next chip starts at 112. QRect::right() is
// the last pixel inside, hence the + 1 each time.
QList<KeyHintBar::EntryLayout> KeyHintBar::layoutEntries() const
{
    const QFontMetrics labelMetrics(textFont(font()));
    QList<EntryLayout> entries;
    int x = sideMargin;
    const int chipTop = (barHeight - chipHeight) / 2;
    for (const KeyHint &hint : m_hints) {
        const int chipWidth = chipTextWidth(chipText(hint), font()) + 2 * chipPadding;
        const QRect chip(x, chipTop, chipWidth, chipHeight);
        const int labelWidth = labelMetrics.horizontalAdvance(textForPeople(hint.label));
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
    // With the last label ending at 95 the text may begin at 112 + 12 + 16 = 140; with no entries,
    // at 20 + 12 + 16 = 48.
    const int gapStart =
        entries.isEmpty() ? sideMargin : entries.last().label.right() + 1 + entrySpacing;
    return gapStart + minTrailingGap + entrySpacing;
}

QSize KeyHintBar::sizeHint() const
{
    const QList<EntryLayout> entries = layoutEntries();
    int width = entries.isEmpty() ? sideMargin : entries.last().label.right() + 1 + entrySpacing;
    width += minTrailingGap;
    // Must agree with trailingLeft(): after a label ending at 95, a text 50 wide needs 112 + 12 +
    // 16 + 50 + 20 = 210, so it runs from 140 to the side margin.
    if (m_trailing)
        width += entrySpacing +
                 QFontMetrics(textFont(font())).horizontalAdvance(textForPeople(*m_trailing));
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
        // drawRect() with a 1-pixel pen reaches one pixel past the rectangle on the right and
        // below, so it is shrunk to keep the outline on the chip.
        painter.drawRect(entry.chip.adjusted(0, 0, -1, -1));
        painter.setPen(Palette::textStrong(pal));
        paintChipText(painter, entry.chip, chipText(m_hints[i]));
        painter.setFont(textFont(font()));
        painter.setPen(Palette::textSecondary(pal));
        painter.drawText(entry.label, Qt::AlignVCenter | Qt::AlignLeft,
                         textForPeople(m_hints[i].label));
    }

    if (m_trailing) {
        // On a narrow bar the text gives way (elided) rather than running over the entries.
        const QFont font = textFont(this->font());
        const int left = trailingLeft();
        // When the entries fill the bar, left may lie beyond the margin; the width is then held at
        // 0.
        const QRect area(left, 0, std::max(0, width() - sideMargin - left), barHeight);
        const QString text =
            QFontMetrics(font).elidedText(textForPeople(*m_trailing), Qt::ElideRight, area.width());
        painter.setFont(font);
        painter.setPen(Palette::textTertiary(pal));
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignRight, text);
    }
}

void KeyHintBar::paintChipText(QPainter &painter, const QRect &chip, const QString &text) const
{
    const QFont letters = chipFont(font());
    const QFont symbols = symbolFont(font());
    int x = chip.left() + (chip.width() - chipTextWidth(text, font())) / 2;
    for (const ChipRun &run : chipRuns(text)) {
        const QFont &runFont = run.symbol ? symbols : letters;
        const int width = QFontMetrics(runFont).horizontalAdvance(run.text);
        painter.setFont(runFont);
        // The larger symbol font may be taller than the chip, so clipping is off.
        painter.drawText(QRect(x, chip.top(), width, chip.height()),
                         Qt::AlignCenter | Qt::TextDontClip, run.text);
        x += width;
    }
}

void KeyHintBar::updateEntryElements()
{
    // One element per entry for screen readers ("Copy: Ctrl+C"), laid over what it names.
    const QList<EntryLayout> entries = layoutEntries();
    // Existing elements are reused and just the surplus is deleted, from the end, so element i
    // stays with entry i.
    while (m_entryElements.size() > entries.size())
        delete m_entryElements.takeLast();
    while (m_entryElements.size() < entries.size()) {
        auto *element = new QWidget(this);
        element->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until shown.
        element->show();
        m_entryElements.append(element);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        m_entryElements[i]->setGeometry(entries[i].chip.united(entries[i].label));
        m_entryElements[i]->setAccessibleName(accessibleText(m_hints[i]));
    }
}

} // namespace sw
