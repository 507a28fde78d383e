#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"
#include "drawer/cards/CardSettings.h"
#include "drawer/cards/CardStores.h"

#include <QIcon>
#include <QWidget>

#include <optional>

namespace sw {

class CardOverlay;
class CardPreview;

// The square tile of one history item in the drawer's card strip: a header (type label, age,
// pinboard dots, content-tag badges, source application icon) over an accent strip, the content
// preview by type, the corner badge, the quick-access number and the selection border. The strip
// gives it the item and its display inputs; the card keeps no state of its own beyond them and
// reports clicks. Main thread only.
class ItemCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 28;

    explicit ItemCard(const CardStores &stores, QWidget *parent = nullptr);

    // Rebuilds what changed; an equal item (ClipboardItem equality, same files and source) keeps
    // its preview, and a preview that can show the new item takes it (an image card keeps its
    // thumbnail view and a link card its link view; each drops a late picture for the previous
    // item).
    void setItem(const ClipboardItem &item);
    void setSelected(bool selected);
    void setQuickAccessNumber(std::optional<int> number);
    void setSettings(const CardSettings &settings);
    void setPinboards(const QList<Pinboard> &pinboards);

    const ClipboardItem &item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    std::optional<int> quickAccessNumber() const { return m_quickAccessNumber; }
    const CardSettings &settings() const { return m_settings; }

    // What the card shows, as drawn.
    QString typeLabel() const { return m_item.typeLabel(); }
    // " · " and the age, or "" with timestamps off.
    QString ageText() const;
    // The picture a drag of this card shows: the card as drawn, opaque, at its own size.
    QPixmap dragPixmap();
    std::optional<QString> cornerBadgeText() const;
    QColor contentBackground() const;
    QList<QColor> pinboardDots() const;
    QString pinboardTooltip() const;
    QList<ContentTag> tagBadges() const;
    bool showsSourceIcon() const { return !sourceIcon().isNull(); }
    // The content preview (a TextCardPreview, ClipThumbnailView, FilesCardPreview or
    // LinkCardPreview); null for a file item without a file list.
    CardPreview *preview() const { return m_preview; }
    // The tooltip shown at a point of the card ("" for none).
    QString tooltipAt(const QPoint &position) const;
    QRect contentRect() const;
    // The border and badges over the content, with their transitions.
    const CardOverlay *overlay() const { return m_overlay; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {200, 200}; }

Q_SIGNALS:
    // A click anywhere on the card.
    void selectRequested();
    // A secondary click; the strip opens the item's context menu there.
    void contextMenuRequested(const QPoint &globalPosition);
    // The card is being dragged (emitted before the drag runs), and the drag has ended.
    void dragStarted();
    void dragEnded();
    // The dragged item's text could not be read whole: the drag carries only the item's id
    // (a pinboard tab still takes it), nothing another application could drop.
    void textUnreadable(const QString &why);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct HeaderLayout
    {
        QRect title;
        QRect dots;
        QList<QRect> badges;
        QRect icon;
    };

    void rebuildPreview();
    void layoutChildren();
    void refresh();
    // Ends running transitions; the next changes are immediate until the card is drawn again.
    void settleTransitions();
    QIcon sourceIcon() const;
    HeaderLayout headerLayout() const;
    void paintHeader(QPainter &painter, const HeaderLayout &layout);
    void startDrag(const QPoint &hotSpot);

    CardStores m_stores;
    ClipboardItem m_item;
    bool m_hasItem = false;
    bool m_selected = false;
    std::optional<int> m_quickAccessNumber;
    CardSettings m_settings;
    QList<Pinboard> m_pinboards;
    std::optional<QString> m_dimensions;
    std::optional<QString> m_cornerBadge;
    CardPreview *m_preview = nullptr;
    CardOverlay *m_overlay = nullptr;
    // The card has been drawn with its current item: only then do changes animate.
    bool m_drawn = false;
    // Where the left button went down, while it is held and no drag has started.
    std::optional<QPoint> m_pressPosition;
};

} // namespace sw
