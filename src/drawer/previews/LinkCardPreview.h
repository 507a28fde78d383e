#pragma once

#include "core/ClipboardItem.h"
#include "drawer/previews/CardPreview.h"

#include <QImage>

namespace sw {

class LinkImageStore;
class Scheduler;

// The content of a link card: the page's picture, else its icon above the address, else a link
// symbol, with a caption of the page title and the address below. With link previews off only the
// picture and icon give way to the symbol; the caption stays. Pictures are decoded on the
// scheduler's worker; until one arrives (or without a scheduler or store) the symbol shows, and a
// picture that arrives after the view moved on to another link, or after the view is gone, is
// dropped. A picture this process has already shown for the link shows at once.
// Main thread only.
class LinkCardPreview : public CardPreview
{
    Q_OBJECT
public:
    enum class Visual { Image, Icon, Symbol };

    LinkCardPreview(const ClipboardItem &item, bool showLinkPreviews, const LinkImageStore *store,
                    Scheduler *scheduler = nullptr, QWidget *parent = nullptr);

    // Keeps the shown picture when the link and its stored pictures stay the same.
    void setItem(const ClipboardItem &item, bool showLinkPreviews);
    // Takes every link item, with the link-preview setting.
    bool reuseFor(const ClipboardItem &item, const CardSettings &settings) override;

    Visual visual() const { return m_visual; }
    // The picture or icon drawn; null with the symbol.
    const QImage &picture() const { return m_picture; }
    // A picture is being decoded; the symbol shows meanwhile.
    bool isLoading() const { return m_loading; }
    // The caption's first line ("" when the title is missing or empty) and its second line.
    const QString &title() const { return m_title; }
    const QString &address() const { return m_address; }
    // The address under the icon or symbol ("" without link metadata).
    const QString &visualAddress() const { return m_visualAddress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setTexts(const ClipboardItem &item);
    void load(Visual kind);
    void setPicture(Visual visual, const QImage &picture);
    int captionHeight() const;
    void paintVisual(QPainter &painter, const QRect &area);

    const LinkImageStore *m_store;
    Scheduler *m_scheduler;
    // The record whose pictures are wanted; null when only the symbol can show.
    LinkMetadataPtr m_wanted;
    // Moves on with every change of the wanted record, so a late picture can tell it is stale.
    quint64 m_generation = 0;
    bool m_loading = false;
    Visual m_visual = Visual::Symbol;
    QImage m_picture;
    QString m_title;
    QString m_address;
    QString m_visualAddress;
};

} // namespace sw
