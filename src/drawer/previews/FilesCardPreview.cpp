/*
 * Shows a file item either through a child widget or by painting it itself. The constructor
 * decides: a single picture, video or audio file gets a child that fills the card, and then
 * paintEvent draws nothing. Otherwise m_single stays null and the card paints one large icon with
 * a name, or a list of rows. The URLs are set once and not changed afterwards, so the choice holds
 * for the life of the widget.
 */
#include "drawer/previews/FilesCardPreview.h"

#include "drawer/cards/CardSymbols.h"
#include "drawer/cards/CardTexts.h"
#include "drawer/previews/AudioFileThumbnailView.h"
#include "drawer/previews/FileImageThumbnailView.h"
#include "drawer/previews/TextCardPreview.h"
#include "drawer/previews/VideoThumbnailView.h"
#include "ui/Palette.h"

#include <QFileInfo>
#include <QPainter>

namespace sw {

namespace {

constexpr int filesPadding = 10;
constexpr int filesRowSpacing = 4;
constexpr int rowIcon = 20;

// A folder URL may end in a slash, after which QFileInfo finds no file name: "/a/docs/" is trimmed
// to "/a/docs" and gives "docs". A lone "/" is kept and gives an empty name.
QString fileNameOfUrl(const QUrl &url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).fileName();
}

// The opacity replaces the alpha of the palette's text colour; it is not multiplied with it.
QColor primary(const QPalette &palette, float opacity)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(opacity);
    return color;
}

} // namespace

FilesCardPreview::FilesCardPreview(const QList<QUrl> &urls, Scheduler *scheduler,
                                   VideoFrameGrabber *videoFrames, QWidget *parent)
    : CardPreview(parent)
    , m_urls(urls)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_urls.size() != 1)
        return;
    const QUrl &url = m_urls.first();
    switch (CardTexts::fileKind(url)) {
    case CardTexts::FileKind::Image:
        m_single = new FileImageThumbnailView(url, scheduler, this);
        break;
    case CardTexts::FileKind::Video:
        m_single = new VideoThumbnailView(url, videoFrames, this);
        break;
    case CardTexts::FileKind::Audio:
        m_single = new AudioFileThumbnailView(url, this);
        break;
    // Leaves m_single null, which sends paintEvent to paintSingleIcon.
    case CardTexts::FileKind::Other:
        break;
    }
}

// Empty for a single file, which is not shown as a list. With several, the names are whole, while
// paintList shortens them to the row's width.
QStringList FilesCardPreview::rowNames() const
{
    QStringList names;
    if (m_urls.size() == 1)
        return names;
    for (const QUrl &url : m_urls.mid(0, maximumRows))
        names.append(fileNameOfUrl(url));
    return names;
}

QString FilesCardPreview::moreText() const
{
    // The full number of files is passed on, not the number left over after the rows.
    return m_urls.size() > maximumRows ? CardTexts::moreFilesText(m_urls.size()) : QString();
}

void FilesCardPreview::resizeEvent(QResizeEvent *)
{
    // There is no layout, so the child gets its size here.
    if (m_single)
        m_single->setGeometry(rect());
}

void FilesCardPreview::paintEvent(QPaintEvent *)
{
    if (m_single)
        return;
    QPainter painter(this);
    if (m_urls.size() == 1)
        paintSingleIcon(painter);
    else
        paintList(painter);
}

// Expects exactly one URL. Icon, gap and name lines are centred as one block: with two lines of 15
// the total is 48 + 8 + 30 = 86, so in a card 120 high it starts at 17.
void FilesCardPreview::paintSingleIcon(QPainter &painter)
{
    const QUrl &url = m_urls.first();
    const QIcon icon = CardSymbols::fileIcon(url);
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int textWidth = std::max(0, width() - 2 * filesPadding);
    const QStringList lines = TextCardPreview::wrapLines(fileNameOfUrl(url), font, textWidth, 2);
    const int textHeight = int(lines.size()) * metrics.lineSpacing();
    // Without an icon its gap goes too, and the name is centred alone.
    const int iconSide = icon.isNull() ? 0 : 48;
    const int spacing = icon.isNull() ? 0 : 8;
    const int total = iconSide + spacing + textHeight;
    const int top = (height() - total) / 2;
    if (!icon.isNull())
        icon.paint(&painter, QRect((width() - iconSide) / 2, top, iconSide, iconSide));
    painter.setFont(font);
    painter.setPen(primary(palette(), 0.85f));
    int y = top + iconSide + spacing;
    for (const QString &line : lines) {
        painter.drawText(QRect(filesPadding, y, textWidth, metrics.lineSpacing()),
                         Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
}

// Draws into the square box given by paintList. The insets leave symbols of 8, 10 and 14 pixels
// for video, audio and document in a box of 20.
void FilesCardPreview::paintRowIcon(QPainter &painter, const QUrl &url, const QRectF &box)
{
    switch (CardTexts::fileKind(url)) {
    case CardTexts::FileKind::Video:
        painter.fillRect(box, Palette::surfaceElevated(palette()));
        CardSymbols::paintPlay(painter, box.adjusted(6, 6, -6, -6),
                               palette().color(QPalette::Text));
        return;
    case CardTexts::FileKind::Audio:
        painter.fillRect(box, Palette::surfaceElevated(palette()));
        CardSymbols::paintWaveform(painter, box.adjusted(5, 5, -5, -5),
                                   Palette::textSecondary(palette()));
        return;
    // A picture in a list gets its file icon like other files; no thumbnail is loaded for a row.
    case CardTexts::FileKind::Image:
    case CardTexts::FileKind::Other:
        break;
    }
    const QIcon icon = CardSymbols::fileIcon(url);
    if (!icon.isNull()) {
        icon.paint(&painter, box.toRect());
        return;
    }
    CardSymbols::paintDocument(painter, box.adjusted(3, 3, -3, -3),
                               Palette::textSecondary(palette()));
}

// An empty list ends up here as well and draws nothing, as there are no rows and no more-line.
void FilesCardPreview::paintList(QPainter &painter)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int rowHeight = std::max(rowIcon, metrics.height());
    int y = filesPadding;
    const int nameLeft = filesPadding + rowIcon + 6;
    // Names start at 10 + 20 + 6 = 36, so a card 200 wide leaves them 154. The lower bound keeps a
    // very narrow card from giving a negative width.
    const int nameWidth = std::max(0, width() - nameLeft - filesPadding);
    for (const QUrl &url : m_urls.mid(0, maximumRows)) {
        paintRowIcon(painter, url,
                     QRectF(filesPadding, y + (rowHeight - rowIcon) / 2.0, rowIcon, rowIcon));
        // Set for each row, because paintRowIcon draws with the same painter in between.
        painter.setFont(font);
        painter.setPen(primary(palette(), 0.85f));
        // Cutting in the middle keeps the start of the name and its extension readable.
        const QString name = metrics.elidedText(fileNameOfUrl(url), Qt::ElideMiddle, nameWidth);
        painter.drawText(QRect(nameLeft, y, nameWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         name);
        // After the last row y already includes the gap, so the more-line can start there: four
        // rows of 20 put it at 10 + 4 * 24 = 106.
        y += rowHeight + filesRowSpacing;
    }
    const QString more = moreText();
    if (more.isEmpty())
        return;
    QFont moreFont;
    moreFont.setPixelSize(11);
    painter.setFont(moreFont);
    painter.setPen(Palette::textTertiary(palette()));
    painter.drawText(QRect(filesPadding, y, std::max(0, width() - 2 * filesPadding),
                           QFontMetrics(moreFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, more);
}

} // namespace sw
