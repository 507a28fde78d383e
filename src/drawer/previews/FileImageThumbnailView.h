#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

namespace sw {

class Scheduler;

// A thumbnail (at most 440 pixels on the longer side, orientation applied) of an image file,
// fitted and centred; a grey box with a "photo" symbol until it arrives or when the file cannot be
// decoded. Thumbnails are kept in a process-wide cache (30 entries, 20 MiB). A result for a URL the
// view no longer shows, or for a deleted view, is dropped. Main thread only.
class FileImageThumbnailView : public QWidget
{
    Q_OBJECT
public:
    FileImageThumbnailView(const QUrl &url, Scheduler *scheduler, QWidget *parent = nullptr);

    void setUrl(const QUrl &url);
    const QImage &thumbnail() const { return m_thumbnail; }

    // Decodes the thumbnail; null when the path is no regular file or cannot be decoded. Safe from
    // any thread.
    static QImage decode(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();

    QUrl m_url;
    Scheduler *m_scheduler;
    QImage m_thumbnail;
};

} // namespace sw
