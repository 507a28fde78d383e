#pragma once

#include "drawer/previews/CardPreview.h"

#include <QList>
#include <QUrl>

namespace sw {

class Scheduler;
class VideoFrameGrabber;

// The content of a file card. One file: the picture, video or audio tile by its extension, or the
// file's icon at 48 points above its name. Two or more (or an empty list): up to four rows of icon
// and name, then "+ N more..." from five files up. Main thread only.
class FilesCardPreview : public CardPreview
{
    Q_OBJECT
public:
    static constexpr int maximumRows = 4;

    FilesCardPreview(const QList<QUrl> &urls, Scheduler *scheduler,
                     VideoFrameGrabber *videoFrames = nullptr, QWidget *parent = nullptr);

    // The child that shows a single file (a thumbnail or tile), else null.
    QWidget *singleFileView() const { return m_single; }
    // The names on the rows of the list, and the more-line ("" when there is none).
    QStringList rowNames() const;
    QString moreText() const;

    // Another file list is shown by a new preview.
    bool reuseFor(const ClipboardItem &, const CardSettings &) override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintSingleIcon(QPainter &painter);
    void paintList(QPainter &painter);
    void paintRowIcon(QPainter &painter, const QUrl &url, const QRectF &box);

    QList<QUrl> m_urls;
    QWidget *m_single = nullptr;
};

} // namespace sw
