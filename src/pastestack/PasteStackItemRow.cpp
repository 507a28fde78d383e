/*
 * Paints one stacked item as a list row and gathers the pictures it needs. Position, bar and
 * content are laid out from the left, the type symbol, format label and delete button from the
 * right, and the content gets the width left between them. An image item uses its own thumbnail,
 * while frames and icons of files come from the shared StackFilePreviews: showEvent() requests
 * them, its signals announce them, and takeFilePictures() copies them into the row. Without that
 * source, or until a picture is there, symbols or a plain fill stand in.
 */
#include "pastestack/PasteStackItemRow.h"

#include "core/ImageStore.h"
#include "core/ItemImages.h"
#include "pastestack/StackFilePreviews.h"
#include "pastestack/StackIconButton.h"
#include "pastestack/StackItemFormat.h"
#include "pastestack/StackSymbol.h"
#include "pastestack/StackThumbnail.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QTextLayout>

namespace sw {
namespace {

// Measurements shared by sizeHint(), resizeEvent() and the paint methods; the button's place and
// the room paintEvent() leaves for it must agree.
constexpr int Padding = 6;
constexpr int SidePadding = 4;
constexpr int IndexWidth = 20;
constexpr int BarWidth = 3;
constexpr int Preview = 32;
constexpr int RowDeleteSize = 16;
constexpr int FileIcon = 24;

// The size is set in pixels and any fraction is dropped, so sized(11) is a font 11 pixels high.
QFont sized(qreal points, QFont::Weight weight = QFont::Normal, bool mono = false)
{
    QFont font = mono ? QFont(QStringLiteral("monospace")) : QFont();
    if (mono)
        font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(points));
    font.setWeight(weight);
    return font;
}

// Draws at most maxLines lines of text wrapped to the width, the last one elided.
void drawLines(QPainter &painter, const QString &text, const QRect &area, int maxLines)
{
    const QFontMetrics metrics(painter.font());
    QString rest = text;
    // Line breaks become spaces, so the wrapping below alone decides where a line ends.
    rest.replace(u'\n', u' ');
    int y = area.top();
    for (int line = 0; line < maxLines && !rest.isEmpty(); ++line) {
        QString shown;
        // The last allowed line takes all the remaining text and shortens it to the width.
        // Clearing the rest also ends the loop.
        if (line == maxLines - 1) {
            shown = metrics.elidedText(rest, Qt::ElideRight, area.width());
            rest.clear();
        } else {
            // Counts how many leading characters fit, measuring the whole prefix each time so that
            // kerning is included.
            int fit = 0;
            while (fit < rest.size() &&
                   metrics.horizontalAdvance(rest.left(fit + 1)) <= area.width())
                ++fit;
            // At least one character is taken even if the area is narrower than it; otherwise the
            // text would never get shorter.
            fit = qMax(fit, 1);
            const int space = rest.left(fit).lastIndexOf(u' ');
            // Steps back to the last space when text remains. If 8 characters of "hello world"
            // fit, the last space is at 5, so "hello " is drawn and "world" moves to the next
            // line. A word without a space before it is cut where it stops fitting, and a space at
            // position 0 is ignored, as it would leave a line holding nothing else.
            if (fit < rest.size() && space > 0)
                fit = space + 1;
            shown = rest.left(fit);
            rest = rest.mid(fit);
        }
        painter.drawText(QRect(area.left(), y, area.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += metrics.height();
    }
}

} // namespace

PasteStackItemRow::PasteStackItemRow(const ClipboardItem &item, int index, bool isSelected,
                                     const StackItemContext &context, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
    , m_index(index)
    , m_isSelected(isSelected)
    , m_formatLabel(StackItemFormat::formatLabel(item, context.images))
    , m_typeSymbol(StackItemFormat::typeSymbol(item))
    , m_deleteButton(new StackIconButton({QStringLiteral("xmark.circle.fill")}, 12,
                                         QSize(RowDeleteSize, RowDeleteSize), this))
    , m_thumbnail(new StackThumbnail(context, this))
    , m_previews(context.previews)
{
    // Must come before the accessible name is set, because title() reads m_dimensions and would
    // otherwise say "Image". The image store may be absent, in which case that fallback stays.
    if (item.type == ClipboardItem::ClipboardType::Image && context.images)
        m_dimensions = ItemImages::dimensionsText(item, *context.images);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Paste item %1: %2").arg(index).arg(title()));
    m_deleteButton->setAccessibleName(QStringLiteral("Delete item %1").arg(index));
    m_deleteButton->setToolTip(QStringLiteral("Delete"));
    m_deleteButton->setColorFor(
        [this](int) { return Palette::withAlpha(Palette::textPrimary(palette()), 0.6); });
    m_deleteButton->setVisible(showsDeleteButton());
    connect(m_deleteButton, &QAbstractButton::clicked, this, &PasteStackItemRow::deleteRequested);
    connect(m_thumbnail, &StackThumbnail::loaded, this, qOverload<>(&QWidget::update));
    m_thumbnail->load(item);
    if (m_previews) {
        // The source reports pictures for any URL, so the row reacts only to its own. Passing the
        // row as context ends the connection when it is destroyed.
        connect(m_previews, &StackFilePreviews::videoFrameReady, this, [this](const QUrl &url) {
            if (url == videoUrl())
                takeFilePictures();
        });
        connect(m_previews, &StackFilePreviews::fileIconReady, this, [this](const QUrl &url) {
            if (url == iconUrl())
                takeFilePictures();
        });
        // Takes whatever is already loaded, so showEvent() need not request it again.
        takeFilePictures();
    }
}

// Empty unless the item is exactly one file with a video extension.
QUrl PasteStackItemRow::videoUrl() const
{
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    if (m_item.type != ClipboardItem::ClipboardType::File || urls.size() != 1 ||
        !StackItemFormat::isVideoExtension(StackItemFormat::extensionOf(urls.first())))
        return {};
    return urls.first();
}

// Never set together with videoUrl(). A single video or audio file gives no icon, since
// paintFilePreview() draws those differently, but with several files the first one counts whatever
// its extension: two .mov files show the icon of the first.
QUrl PasteStackItemRow::iconUrl() const
{
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    if (m_item.type != ClipboardItem::ClipboardType::File || urls.isEmpty())
        return {};
    if (urls.size() == 1) {
        const QString extension = StackItemFormat::extensionOf(urls.first());
        if (StackItemFormat::isVideoExtension(extension) ||
            StackItemFormat::isAudioExtension(extension))
            return {};
    }
    return urls.first();
}

// Requires m_previews, which its callers check. A missing value leaves the current picture alone,
// so the method can run after either signal without losing what the other one brought.
void PasteStackItemRow::takeFilePictures()
{
    if (const QUrl url = videoUrl(); !url.isEmpty()) {
        if (std::optional<QImage> frame = m_previews->videoFrame(url))
            m_mediaThumbnail = std::move(*frame);
    }
    if (const QUrl url = iconUrl(); !url.isEmpty()) {
        if (std::optional<QImage> icon = m_previews->fileIcon(url))
            m_fileIcon = std::move(*icon);
    }
    update();
}

void PasteStackItemRow::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Each time the preview comes on screen without its picture, as the drawer's video tiles do.
    if (!m_previews)
        return;
    // Only a null picture is requested, so one already taken costs nothing on later shows, while
    // one that came back null is asked for again.
    if (const QUrl url = videoUrl(); !url.isEmpty() && m_mediaThumbnail.isNull())
        m_previews->requestVideoFrame(url);
    if (const QUrl url = iconUrl(); !url.isEmpty() && m_fileIcon.isNull())
        m_previews->requestFileIcon(url);
}

bool PasteStackItemRow::showsDeleteButton() const
{
    return m_isHovered || m_isSelected;
}

// Also serves as the accessible name. Images give their dimensions, text and links the beginning
// of their content, several files a count, and one file its name without the folder. A file item
// without URLs has an empty title.
QString PasteStackItemRow::title() const
{
    using Type = ClipboardItem::ClipboardType;
    if (m_item.type == Type::Image)
        return m_dimensions.value_or(QStringLiteral("Image"));
    if (m_item.type != Type::File)
        return m_item.content.head();
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    if (urls.isEmpty())
        return QString();
    if (urls.size() > 1)
        return QStringLiteral("%1 files").arg(urls.size());
    // Uses the path part of the URL, so a query or fragment does not end up in the name.
    return QFileInfo(urls.first().path()).fileName();
}

QString PasteStackItemRow::kindLine() const
{
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    if (m_item.type != ClipboardItem::ClipboardType::File || urls.size() != 1)
        return QString();
    return StackItemFormat::fileKindLabel(urls.first());
}

// The preview plus padding above and below: 32 + 2 × 6 = 44 high.
QSize PasteStackItemRow::sizeHint() const
{
    return QSize(280, Preview + 2 * Padding);
}

void PasteStackItemRow::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PasteStackItemRow::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void PasteStackItemRow::setHovered(bool hovered)
{
    // Set before the button is updated, because showsDeleteButton() reads it. The repaint also
    // matters for layout: the content becomes narrower while the button shows.
    m_isHovered = hovered;
    m_deleteButton->setVisible(showsDeleteButton());
    update();
}

void PasteStackItemRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Takes the right end that paintEvent() keeps free; in a row 280 wide the button covers x =
    // 260 to 276.
    m_deleteButton->move(width() - SidePadding - RowDeleteSize, Padding + 2);
}

void PasteStackItemRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    const QColor primary = Palette::textPrimary(p);
    // One fill for both states, with selection taking the stronger tint when the row is also
    // hovered.
    if (m_isSelected || m_isHovered)
        painter.fillRect(rect(), Palette::withAlpha(primary, m_isSelected ? 0.15 : 0.08));
    if (m_isSelected) {
        painter.setPen(QPen(Palette::withAlpha(primary, 0.3), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // A running left edge: the index starts at 4, the bar at 25 and the content at 33.
    int x = SidePadding;
    const int top = Padding;
    painter.setFont(sized(10, QFont::Medium, true));
    painter.setPen(Palette::textStrong(p));
    painter.drawText(QRect(x, top + 2, IndexWidth, 14), Qt::AlignCenter, QString::number(m_index));
    x += IndexWidth + 1;
    painter.fillRect(QRect(x, top, BarWidth, Preview), Palette::surfaceBorder(p));
    x += BarWidth + 1 + 4;

    // The type column and the delete button take the right end.
    int right = width() - SidePadding;
    // Makes room so that the type symbol and label do not end up under the button.
    if (showsDeleteButton())
        right -= RowDeleteSize + 1;
    const QFont labelFont = sized(8, QFont::DemiBold, true);
    const QString label = m_formatLabel ? m_formatLabel->toUpper() : QString();
    const int labelWidth =
        label.isEmpty() ? 0 : QFontMetrics(labelFont).horizontalAdvance(label) + 3;
    // 10 for the symbol and 2 of space, plus the label if there is one. In a row 280 wide without
    // a label, the box starts at 264, or at 247 while the button shows.
    const int typeWidth = 12 + labelWidth;
    const QRect typeBox(right - typeWidth, top + 2, typeWidth, 12);
    StackSymbol::paint(painter, m_typeSymbol, QRectF(typeBox.left(), typeBox.top(), 10, 10),
                       Palette::textSecondary(p));
    if (!label.isEmpty()) {
        painter.setFont(labelFont);
        painter.setPen(Palette::textSecondary(p));
        painter.drawText(typeBox.adjusted(13, -1, 0, 0), Qt::AlignLeft | Qt::AlignTop, label);
    }
    // Ends 4 before the type box. With the figures above the content is 227 wide, or 210 with the
    // button, so text may wrap differently on hover.
    paintContent(painter, QRect(x, top, typeBox.left() - 4 - x, Preview));
    paintFocusRing(painter, *this);
}

// Text and links fill the area with up to two lines. Images and files put a picture on the left
// and text beside it.
void PasteStackItemRow::paintContent(QPainter &painter, const QRect &area)
{
    using Type = ClipboardItem::ClipboardType;
    const QPalette &p = palette();
    painter.setFont(sized(11));
    switch (m_item.type) {
    case Type::Text:
    case Type::Url:
        painter.setPen(m_item.type == Type::Url ? Palette::textSecondary(p)
                                                : Palette::textPrimary(p));
        drawLines(painter, m_item.content.head(), area, 2);
        return;
    case Type::Image: {
        int x = area.left();
        const QImage &thumbnail = m_thumbnail->image();
        // Until the thumbnail arrives no space is reserved for it, so the dimensions start at the
        // left edge and move right by 38 once it is there.
        if (!thumbnail.isNull()) {
            const QRect box(x, area.top(), Preview, Preview);
            // Scaled to cover the box, then cut from the middle: a 160 × 80 thumbnail becomes 64 ×
            // 32 and loses 16 on each side.
            const QImage filled = thumbnail.scaled(box.size(), Qt::KeepAspectRatioByExpanding,
                                                   Qt::SmoothTransformation);
            painter.drawImage(box, filled,
                              QRect((filled.width() - Preview) / 2, (filled.height() - Preview) / 2,
                                    Preview, Preview));
            x += Preview + 6;
        }
        painter.setPen(Palette::textPrimary(p));
        drawLines(painter, m_dimensions.value_or(QStringLiteral("Image")),
                  QRect(x, area.top(), area.right() - x, area.height()), 2);
        return;
    }
    case Type::File:
        break;
    }
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    // Without a file there is neither a preview nor a title to draw.
    if (urls.isEmpty())
        return;
    const int previewWidth = filePreviewWidth();
    paintFilePreview(painter, QRect(area.left(), area.top(), previewWidth, previewWidth));
    // The title follows the preview's real width, starting 38 from the left edge for media files
    // and 30 for others.
    const int x = area.left() + previewWidth + 6;
    painter.setPen(Palette::textPrimary(p));
    // The painter has been through the preview code, so the font is set again before the title is
    // measured and drawn with it.
    painter.setFont(sized(11));
    const QFontMetrics metrics(painter.font());
    painter.drawText(QRect(x, area.top(), area.right() - x, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title(), Qt::ElideRight, area.right() - x));
    // kindLine() is empty for several files, so the second line is drawn only for one.
    if (urls.size() == 1) {
        painter.setFont(sized(9));
        painter.setPen(Palette::textSecondary(p));
        painter.drawText(QRect(x, area.top() + metrics.height() + 2, area.right() - x, 12),
                         Qt::AlignLeft | Qt::AlignVCenter, kindLine());
    }
}

// Side of the square preview: 32 for a single video, audio or image file, 24 for another file.
// paintContent() uses it for both the box and the text beside it, so the two cannot overlap.
int PasteStackItemRow::filePreviewWidth() const
{
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    const QString extension =
        urls.size() == 1 ? StackItemFormat::extensionOf(urls.first()) : QString();
    if (StackItemFormat::isVideoExtension(extension) ||
        StackItemFormat::isAudioExtension(extension) ||
        StackItemFormat::isImageExtension(extension))
        return Preview;
    return FileIcon;
}

void PasteStackItemRow::paintFilePreview(QPainter &painter, const QRect &box)
{
    const QPalette &p = palette();
    const QList<QUrl> urls = m_item.fileURLs.value_or(QList<QUrl>());
    const QString extension =
        urls.size() == 1 ? StackItemFormat::extensionOf(urls.first()) : QString();
    // Covers the box without distortion and cuts off the overhang evenly on both sides. It
    // captures by reference, so it must not outlive this call.
    const auto fillCropped = [&painter, &box](const QImage &image) {
        const QImage filled =
            image.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.drawImage(box, filled,
                          QRect((filled.width() - box.width()) / 2,
                                (filled.height() - box.height()) / 2, box.width(), box.height()));
    };
    if (StackItemFormat::isVideoExtension(extension)) {
        if (m_mediaThumbnail.isNull())
            painter.fillRect(box, QColor(142, 142, 147, 77));
        else
            fillCropped(m_mediaThumbnail);
        // Drawn over the frame as well as over the grey fill, so a video is recognisable before
        // its frame loads. The inset of 9 leaves 14 × 14 in a box of 32.
        StackSymbol::paint(painter, QStringLiteral("play.circle.fill"),
                           QRectF(box).adjusted(9, 9, -9, -9), Qt::white);
    } else if (StackItemFormat::isAudioExtension(extension)) {
        painter.fillRect(box, Palette::surfaceElevated(p));
        StackSymbol::paint(painter, QStringLiteral("waveform"), QRectF(box).adjusted(9, 9, -9, -9),
                           Palette::textSecondary(p));
    } else if (!m_fileIcon.isNull()) {
        // An image file's icon fills its square; any other file's icon is stretched to 24 × 24.
        if (StackItemFormat::isImageExtension(extension))
            fillCropped(m_fileIcon);
        else
            painter.drawImage(box, m_fileIcon);
    } else {
        // No icon (yet, or at all): the type's symbol stands in.
        const QString symbol = StackItemFormat::isImageExtension(extension)
                                   ? QStringLiteral("photo")
                                   : QStringLiteral("doc");
        // The inset of 4 gives a symbol of 24 for an image file and 16 for the smaller box.
        StackSymbol::paint(painter, symbol, QRectF(box).adjusted(4, 4, -4, -4),
                           Palette::textSecondary(p));
    }
}

} // namespace sw
