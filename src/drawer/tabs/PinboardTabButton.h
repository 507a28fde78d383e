#pragma once

#include "core/Pinboard.h"
#include "drawer/tabs/HeaderTab.h"
#include "platform/Scheduler.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;

namespace sw {

class DragState;

// The tab of one pinboard in the drawer header: a dot in the pinboard's colour, its name and
// count (full form), or the dot and count (compact form, while searching). A click selects it
// once the double-click time has passed without a second click; a double click edits it. Its
// context menu renames, recolours and deletes; it is a drop target that pins the dropped card's
// item. Every callback may be left empty. Main thread only.
class PinboardTabButton : public HeaderTab<QWidget>
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void()> onSelect;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
        std::function<void(PinboardColor)> onColorChange;
        // Always on a later turn of the main queue than the drop itself.
        std::function<void(const QUuid &itemId)> onDrop;
    };

    static constexpr int maximumNameWidth = 160;

    // The scheduler runs the delayed click and the committed drops; dragState is normally
    // DragState::shared().
    PinboardTabButton(Scheduler &scheduler, DragState &dragState, QWidget *parent = nullptr);
    ~PinboardTabButton() override;

    const Pinboard &pinboard() const { return m_pinboard; }
    void setPinboard(const Pinboard &pinboard);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    bool isDragOver() const { return m_dragOver; }
    // The fill behind the tab; invalid (clear) when none applies.
    QColor backgroundColor() const override;

    // The context menu's entries, built afresh; the caller owns the menu.
    QMenu *makeContextMenu(QWidget *parent = nullptr);
    // What a screen reader calls the tab: the name, " pinboard, " and the number of items it
    // holds ("Work pinboard, 2 items").
    static QString accessibleLabel(const Pinboard &pinboard);
    // The one entry of the "Delete Pinboard" submenu of a pinboard holding items.
    static QString deleteEntryText(const QString &name, qsizetype itemCount);

    // A drop released over the tab: whether it is taken. A named item is committed on a later
    // turn: onDrop, then the shared drag record is cleared.
    bool handleDrop(const QMimeData *mime);
    void commitDrop(const QUuid &itemId);

    QSize sizeHint() const override;

protected:
    // The name, cut to the tab's widest name.
    QString shownTitle() const override;
    void selectedChanged() override;
    // Selects at once: no double click can follow a key.
    void activatedByKey() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Parts
    {
        QRect dot;
        QRect name;  // empty in the compact form
        QRect count; // empty without a count; the badge in the full form
        QSize size;
    };
    Parts layoutParts() const;
    void setDragOver(bool over);
    void updateAccessibility();

    Scheduler &m_scheduler;
    DragState &m_dragState;
    Pinboard m_pinboard;
    Callbacks m_callbacks;
    bool m_dragOver = false;
    bool m_pressed = false;
    bool m_swallowRelease = false;
    TaskHandle m_pendingSelect;
};

} // namespace sw
