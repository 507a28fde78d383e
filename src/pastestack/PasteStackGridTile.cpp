/*
 * Paints one stacked item as a square and keeps its delete button in step with hover. The item,
 * position and selection are fixed at construction, so after that only hover and the arrival of a
 * thumbnail change the look, and both schedule a repaint. The thumbnail is requested in the
 * constructor. Until it arrives, contentSymbol() names a placeholder, and once it returns an empty
 * string paintEvent() draws the picture instead. Text and links get a small symbol above the
 * wrapped lines from previewLines().
 */
#include "pastestack/PasteStackGridTile.h"

#include "pastestack/StackIconButton.h"
#include "pastestack/StackItemFormat.h"
#include "pastestack/StackSymbol.h"
#include "pastestack/StackThumbnail.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QPainter>
#include <QTextLayout>

namespace sw {
namespace {

// Side of the square delete button, needed again in resizeEvent() to align it to the right edge.
constexpr int DeleteSize = 22;

} // namespace

PasteStackGridTile::PasteStackGridTile(const ClipboardItem &item, int index, bool isSelected,
                                       const StackItemContext &context, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
    , m_index(index)
    , m_isSelected(isSelected)
    , m_deleteButton(new StackIconButton({QStringLiteral("xmark.circle.fill")}, 14,
                                         QSize(DeleteSize, DeleteSize), this))
    , m_thumbnail(new StackThumbnail(context, this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // The fixed vertical policy with height-for-width lets a layout widen the tile while
    // heightForWidth() keeps it square.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Only the first 80 characters are read out, so a long text does not become an endless
    // accessible name.
    const QString what = item.type == ClipboardItem::ClipboardType::Image
                             ? QStringLiteral("image")
                             : item.content.head().left(80);
    setAccessibleName(QStringLiteral("Paste item %1: %2").arg(index).arg(what));
    m_deleteButton->setAccessibleName(QStringLiteral("Delete item %1").arg(index));
    m_deleteButton->setToolTip(QStringLiteral("Delete"));
    m_deleteButton->setColorFor([this](int) { return Palette::textPrimary(palette()); });
    // A selected tile shows the button from the start; otherwise it waits for setHovered().
    m_deleteButton->setVisible(showsDeleteButton());
    connect(m_deleteButton, &QAbstractButton::clicked, this, &PasteStackGridTile::deleteRequested);
    // The repaint asks contentSymbol() again, which is how the placeholder gives way to the
    // picture.
    connect(m_thumbnail, &StackThumbnail::loaded, this, qOverload<>(&QWidget::update));
    // A file item holds URLs, so a lone image file is loaded from its URL to show its picture;
    // other items go through load().
    if (isSingleImageFile())
        m_thumbnail->loadFile(item.fileURLs->first());
    else
        m_thumbnail->load(item);
}

// Lays out each paragraph on its own, because the content's line breaks must survive. The limit
// counts lines across all paragraphs: "a\nb\nc\nd" gives "a", "b", "c", and "d" is dropped without
// an ellipsis because it belongs to another paragraph. A blank paragraph takes up one line.
QStringList PasteStackGridTile::previewLines(const QString &content, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList lines;
    for (const QString &paragraph : content.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's start and length are read, since it decides
            // where the text wraps.
            line.setLineWidth(width);
            if (lines.size() == PreviewLineCount - 1) {
                // The last line takes the rest of its paragraph, cut short.
                lines.append(metrics.elidedText(paragraph.mid(line.textStart()).trimmed(),
                                                Qt::ElideRight, width));
                // Leaves only the line loop, so endLayout() still runs; the check after it ends
                // the paragraph loop.
                break;
            }
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (lines.size() == PreviewLineCount)
            break;
    }
    return lines;
}

// The size is checked before first() is called, so an absent or empty URL list simply gives false.
bool PasteStackGridTile::isSingleImageFile() const
{
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    return m_item.type == ClipboardItem::ClipboardType::File && urls.size() == 1 &&
           StackItemFormat::isImageExtension(StackItemFormat::extensionOf(urls.first()));
}

// An empty result for an image or a single image file means the thumbnail is not null, which
// paintEvent() relies on when it scales the picture.
QString PasteStackGridTile::contentSymbol() const
{
    using Type = ClipboardItem::ClipboardType;
    switch (m_item.type) {
    case Type::Image:
        return m_thumbnail->image().isNull() ? QStringLiteral("photo") : QString();
    case Type::File:
        if (isSingleImageFile())
            return m_thumbnail->image().isNull() ? QStringLiteral("photo") : QString();
        return QStringLiteral("doc");
    case Type::Url:
        return QStringLiteral("link");
    case Type::Text:
        return QStringLiteral("text.alignleft");
    }
    return QString();
}

void PasteStackGridTile::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PasteStackGridTile::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

// The flag must change first, as showsDeleteButton() reads it. The repaint is for the hover
// border.
void PasteStackGridTile::setHovered(bool hovered)
{
    m_isHovered = hovered;
    m_deleteButton->setVisible(showsDeleteButton());
    update();
}

void PasteStackGridTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Flush with the top-right corner: in a tile 96 wide the button starts at x = 74.
    m_deleteButton->move(width() - DeleteSize, 0);
}

void PasteStackGridTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    const QColor primary = Palette::textPrimary(p);
    const QRect square = rect();
    const QString symbol = contentSymbol();
    const QImage &picture = m_thumbnail->image();
    if (symbol.isEmpty()) {
        // The picture is scaled to cover the square and its centre is cut out. For example, 400 ×
        // 200 in a 96 × 96 tile becomes 192 × 96, and the source rectangle starts at x = 48, y =
        // 0.
        const QImage filled =
            picture.scaled(square.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(square, filled,
                          QRect((filled.width() - square.width()) / 2,
                                (filled.height() - square.height()) / 2, square.width(),
                                square.height()));
    } else if (symbol == QLatin1String("link") || symbol == QLatin1String("text.alignleft")) {
        painter.fillRect(square, Palette::withAlpha(primary, 0.06));
        const QColor tint = symbol == QLatin1String("link") ? QColor(0, 122, 255) : primary;
        QFont font;
        font.setPixelSize(8);
        const int lineHeight = QFontMetrics(font).height();
        // Symbol, gap and room for three lines, whatever the text's length, so the symbol sits at
        // the same height in tiles of equal size. With a line height of 10 the block is 47, so in
        // a 96 tile it starts at 24 and the text at 41.
        const int block = 14 + 3 + 3 * lineHeight;
        const int top = (square.height() - block) / 2;
        StackSymbol::paint(painter, symbol, QRectF(square.center().x() - 7, top, 14, 14),
                           Palette::withAlpha(tint, 0.7));
        painter.setFont(font);
        painter.setPen(Palette::textSecondary(p));
        const QStringList lines = previewLines(m_item.content.head(), font, square.width() - 8);
        for (int i = 0; i < lines.size(); ++i) {
            const QRect line(4, top + 17 + i * lineHeight, square.width() - 8, lineHeight);
            painter.drawText(line, Qt::AlignCenter, lines.at(i));
        }
    } else {
        painter.fillRect(square, Palette::withAlpha(primary, 0.08));
        StackSymbol::paint(painter, symbol,
                           QRectF(square.center().x() - 9, square.center().y() - 9, 18, 18),
                           Palette::textSecondary(p));
    }

    // Position badge, 4 in from the top-left corner.
    QFont badgeFont(QStringLiteral("monospace"));
    // The hint picks a fixed-width substitute where no family of that name exists.
    badgeFont.setStyleHint(QFont::Monospace);
    badgeFont.setPixelSize(9);
    badgeFont.setBold(true);
    const QString number = QString::number(m_index);
    const QFontMetrics metrics(badgeFont);
    // Grows with the digits; the centred number keeps 5 free on either side and 2 above and below.
    const QRect badge(4, 4, metrics.horizontalAdvance(number) + 10, metrics.height() + 4);
    painter.fillRect(badge, Palette::withAlpha(primary, 0.55));
    painter.setFont(badgeFont);
    painter.setPen(Palette::surfaceBackground(p));
    painter.drawText(badge, Qt::AlignCenter, number);

    // Selection wins over hover. Each rectangle is inset by half its pen width, so the stroke
    // stays inside the widget and is not clipped.
    if (m_isSelected) {
        painter.setPen(QPen(primary, 2));
        painter.drawRect(QRectF(square).adjusted(1, 1, -1, -1));
    } else if (m_isHovered) {
        painter.setPen(QPen(Palette::textQuaternary(p), 1));
        painter.drawRect(QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Painted last so that neither the picture nor the borders cover it.
    paintFocusRing(painter, *this);
}

} // namespace sw
