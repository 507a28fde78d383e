#pragma once

#include <QImage>
#include <QWidget>

namespace sw {

// An image item's preview body: a checkerboard of 10-point squares in the raised and elevated
// surface colours, and over it the image fitted with its aspect ratio kept, centred. Without an
// image only the checkerboard shows. Main thread only.
class CheckerboardImageView : public QWidget
{
    Q_OBJECT
public:
    explicit CheckerboardImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    // Where the image is drawn in a view of this size.
    static QRectF imageRect(const QSizeF &image, const QSizeF &view);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace sw
