#pragma once

#include "core/ClipboardItem.h"

#include <QImage>
#include <QWidget>

namespace sw {

class LinkImageStore;

// The content of a link card: the page's picture, else its icon above the address, else a link
// symbol, with a caption of the page title and the address below. With link previews off only the
// picture and icon give way to the symbol; the caption stays. Main thread only.
class LinkCardPreview : public QWidget
{
    Q_OBJECT
public:
    enum class Visual { Image, Icon, Symbol };

    LinkCardPreview(const ClipboardItem &item, bool showLinkPreviews, const LinkImageStore *store,
                    QWidget *parent = nullptr);

    Visual visual() const { return m_visual; }
    // The caption's first line ("" when the title is missing or empty) and its second line.
    const QString &title() const { return m_title; }
    const QString &address() const { return m_address; }
    // The address under the icon or symbol ("" without link metadata).
    const QString &visualAddress() const { return m_visualAddress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int captionHeight() const;
    void paintVisual(QPainter &painter, const QRect &area);

    Visual m_visual = Visual::Symbol;
    QImage m_picture;
    QString m_title;
    QString m_address;
    QString m_visualAddress;
};

} // namespace sw
