/*
 * Builds a preview row for one URL: a player or picture chosen by the file extension, and under it
 * an info row with icon, name, folder and kind. A change of a local file makes the watcher call
 * reload(), which discards the widgets and runs build() again. Pictures are decoded on a worker
 * and shown when the result returns; m_generation ties each result to the build that asked for it,
 * so an outdated picture is not shown.
 */
#include "preview/FilePreviewRow.h"

#include "platform/Scheduler.h"
#include "preview/AudioPlayerView.h"
#include "preview/PreviewStyle.h"
#include "preview/VideoPlayerView.h"
#include "ui/FileIconTheme.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace sw {

namespace {

// Entries must be lower case, because kindOf() lowers the extension before searching. No extension
// is in two lists, so the order of the searches does not matter.
const QStringList videoExtensions{
    QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("avi"), QStringLiteral("mkv"),
    QStringLiteral("webm"), QStringLiteral("m4v"), QStringLiteral("wmv"), QStringLiteral("flv")};
const QStringList audioExtensions{
    QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aac"), QStringLiteral("flac"),
    QStringLiteral("m4a"), QStringLiteral("ogg"), QStringLiteral("wma"), QStringLiteral("aiff")};
const QStringList imageExtensions{
    QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
    QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("webp"),
    QStringLiteral("heic"), QStringLiteral("heif")};

// Pictures larger than this are not decoded for a preview.
constexpr qint64 largestPictureFile = 256LL * 1024 * 1024;

// The last non-empty component: a folder's address ends in "/".
QString nameOf(const QUrl &url)
{
    // "/home/a/docs/" gives "docs"; the bare root "/" gives an empty name.
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString extensionOf(const QUrl &url)
{
    const QString name = nameOf(url);
    // Only the last dot counts: "a.tar.gz" gives "gz". A name without a dot, or ending in one,
    // gives an empty string, which kindOf() takes as Other.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QImage decodePicture(const QString &path, int width)
{
    // Runs on a worker, so it works from its arguments alone and returns a QImage. A folder, a
    // vanished file or one that is too large gives a null image, as does a failed read.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > largestPictureFile)
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size comes from the file before the pixels are decoded, so a huge picture can be reduced
    // while reading instead of being held whole in memory. The bound is twice the display size,
    // and smaller pictures keep their own size. If the size is unknown, the picture is read
    // unscaled.
    if (size.isValid()) {
        const QSize bound(width * 2, FilePreviewRow::maximumPictureHeight * 2);
        if (size.width() > bound.width() || size.height() > bound.height())
            reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    }
    return reader.read();
}

} // namespace

FilePreviewRow::FilePreviewRow(const QUrl &url, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_scheduler(scheduler)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    if (url.isLocalFile()) {
        m_watcher = new QFileSystemWatcher(this);
        m_watcher->addPath(url.toLocalFile());
        // This also fires when the file is deleted; the row is then rebuilt from its URL, so name
        // and folder still show.
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
            // A file replaced by a rename drops out of the watch: watch the new one.
            if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
                m_watcher->addPath(path);
            reload();
        });
    }
    build();
}

FilePreviewRow::~FilePreviewRow() = default;

FilePreviewRow::Kind FilePreviewRow::kindOf(const QUrl &url)
{
    const QString ext = extensionOf(url).toLower();
    if (ext.isEmpty())
        return Kind::Other;
    if (videoExtensions.contains(ext))
        return Kind::Video;
    if (audioExtensions.contains(ext))
        return Kind::Audio;
    if (imageExtensions.contains(ext))
        return Kind::Image;
    return Kind::Other;
}

QString FilePreviewRow::kindLabel(const QUrl &url)
{
    // "song.mp3" gives "Audio • MP3"; kinds without a label give an empty string, and
    // makeInfoRow() then leaves out the bullet as well.
    const QString ext = extensionOf(url).toUpper();
    switch (kindOf(url)) {
    case Kind::Video:
        return QStringLiteral("Video • ") + ext;
    case Kind::Audio:
        return QStringLiteral("Audio • ") + ext;
    case Kind::Image:
        return QStringLiteral("Image • ") + ext;
    case Kind::Other:
        break;
    }
    return {};
}

QString FilePreviewRow::nameText() const
{
    return m_name ? m_name->text() : QString();
}

QString FilePreviewRow::folderText() const
{
    // The label's text may be elided, so the whole path is read from its tool tip.
    return m_folder ? m_folder->toolTip() : QString();
}

void FilePreviewRow::reload()
{
    // The layout item is deleted here, but the widget only once control is back in the event loop,
    // since the reload may have been set off from within it. The pointers are cleared below so
    // that nothing uses the old widgets in the meantime.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_media = nullptr;
    m_picture = nullptr;
    m_name = nullptr;
    m_folder = nullptr;
    build();
}

void FilePreviewRow::build()
{
    ++m_builds;
    // Makes the result of any decoding still under way outdated.
    ++m_generation;
    switch (kindOf(m_url)) {
    case Kind::Video:
        m_media = new VideoPlayerView(m_url, this);
        break;
    case Kind::Audio:
        m_media = new AudioPlayerView(m_url, this);
        PreviewStyle::fill(m_media, PaletteColor::surfaceRaised);
        break;
    case Kind::Image: {
        m_picture = new QLabel(this);
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setMaximumHeight(maximumPictureHeight);
        m_picture->setMinimumHeight(80);
        m_picture->setAutoFillBackground(true);
        QPalette p = m_picture->palette();
        // Black at 26 of 255, about 10 % opacity, is the backdrop until the picture arrives, and
        // stays around it afterwards.
        p.setColor(QPalette::Window, QColor(0, 0, 0, 26));
        m_picture->setPalette(p);
        m_picture->setAccessibleName(QStringLiteral("Picture of ") + nameOf(m_url));
        m_media = m_picture;
        loadPicture();
        break;
    }
    case Kind::Other:
        break;
    }
    if (m_media)
        m_column->addWidget(m_media);
    m_column->addWidget(makeInfoRow());
}

void FilePreviewRow::loadPicture()
{
    if (!m_url.isLocalFile())
        return;
    const QString path = m_url.toLocalFile();
    const quint64 generation = m_generation;
    // The first build runs in the constructor, before a layout has given the row its width, so a
    // floor of 200 keeps the picture from being decoded too small.
    const int width = std::max(200, this->width());
    // The worker gets copies of the path and width and does not touch the row, which may change or
    // go meanwhile.
    m_scheduler.background([path, width] { return decodePicture(path, width); }, this,
                           [this, generation](QImage image) {
                               // The generation is checked because a reload replaces m_picture
                               // with a new label, which an old result would otherwise fill. A
                               // null image leaves the backdrop empty.
                               if (generation != m_generation || !m_picture || image.isNull())
                                   return;
                               // A QPixmap belongs to the main thread, so the conversion waits
                               // until here. The label's present width is used, not the one the
                               // decoding started with.
                               const QPixmap pixmap = QPixmap::fromImage(image);
                               m_picture->setPixmap(pixmap.scaled(
                                   QSize(std::max(1, m_picture->width()), maximumPictureHeight),
                                   Qt::KeepAspectRatio, Qt::SmoothTransformation));
                           });
}

QWidget *FilePreviewRow::makeInfoRow()
{
    auto *info = new QWidget(this);
    info->setAutoFillBackground(true);
    QPalette p = info->palette();
    QColor separator = p.color(QPalette::Mid);
    separator.setAlphaF(0.2);
    p.setColor(QPalette::Window, separator);
    info->setPalette(p);
    auto *row = new QHBoxLayout(info);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    // The icon comes from the name (a folder's address ends in "/"); the file is not read.
    const QIcon icon = fileTypeIcon(nameOf(m_url), m_url.path().endsWith(u'/'));
    if (!icon.isNull()) {
        m_icon = new QLabel(info);
        m_icon->setPixmap(icon.pixmap(32, 32));
        row->addWidget(m_icon);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = PreviewStyle::label(nameOf(m_url), 13, PaletteColor::textPrimary, QFont::Medium);
    m_name->setWordWrap(true);
    texts->addWidget(m_name);
    auto *details = new QHBoxLayout;
    details->setSpacing(8);
    QString path = m_url.isLocalFile() ? m_url.toLocalFile() : m_url.path();
    // Trailing slashes go first, or a folder would be shown as its own parent: "/home/a/docs/"
    // must give "/home/a".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash in first place or none at all means the root: "/notes.txt" gives "/", not an empty
    // string.
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    m_folder = PreviewStyle::label(QString(), 11, PaletteColor::textSecondary);
    m_folder->setToolTip(folder);
    // Elided in the middle to 300 pixels, which keeps both the start and the end of a long path
    // readable.
    m_folder->setText(m_folder->fontMetrics().elidedText(folder, Qt::ElideMiddle, 300));
    details->addWidget(m_folder);
    const QString kind = kindLabel(m_url);
    if (!kind.isEmpty()) {
        details->addWidget(
            PreviewStyle::label(QStringLiteral("•"), 11, PaletteColor::textTertiary));
        details->addWidget(
            PreviewStyle::label(kind, 10, PaletteColor::textSecondary, QFont::Medium));
    }
    details->addStretch(1);
    texts->addLayout(details);
    row->addLayout(texts, 1);
    return info;
}

} // namespace sw
