#pragma once

#include "drawer/tabs/PinboardTabButton.h"
#include "platform/IdKey.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QUuid>

#include <optional>

class QHBoxLayout;

namespace sw {

class DragState;
class PinboardEditView;

// The pinboard tabs of the drawer header, side by side and vertically centred, 8 points apart
// while searching (compact tabs) and 16 otherwise. The row asks for its natural width; when the
// header has less room it scrolls sideways (wheel or drag), never showing scroll bars. One tab
// may be replaced by the inline editor. Tabs are kept per pinboard id across updates, so hover
// and drag highlights survive; tabs of pinboards that are gone are deleted later, which makes it
// safe to update the row from a tab's own callback. Main thread only.
class PinboardTabRow : public QScrollArea
{
    Q_OBJECT

public:
    struct Tab
    {
        Pinboard pinboard;
        bool selected = false;
        std::optional<int> itemCount;
        PinboardTabButton::Callbacks callbacks;
    };

    PinboardTabRow(Scheduler &scheduler, DragState &dragState, QWidget *parent = nullptr);

    // Rebuilds the row in the given order. editedId names the pinboard whose tab the editor
    // replaces; absent shows every tab.
    void setTabs(const QList<Tab> &tabs, bool compact, std::optional<QUuid> editedId);

    // The tab buttons in order, the one the editor replaces included (hidden).
    QList<PinboardTabButton *> tabButtons() const;
    PinboardTabButton *tabButton(const QUuid &pinboardId) const;
    // The inline editor; created on first use, shown only while it replaces a tab.
    PinboardEditView *editView();
    bool isEditViewShown() const;
    int spacing() const;
    // Whether the tabs are wider than the room they were given.
    bool isScrollable() const;
    // What Tab visits in the row, in order: the shown tabs, or the editor in a tab's place.
    QList<QWidget *> focusChain() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The row holds other tabs or another order (its focus chain changed).
    void tabsChanged();

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int rowHeight() const;
    void revealFocus();

    Scheduler &m_scheduler;
    DragState &m_dragState;
    QWidget *m_content;
    QHBoxLayout *m_layout;
    QList<QUuid> m_order;
    IdHash<PinboardTabButton *> m_buttons;
    PinboardEditView *m_editView = nullptr;
    // The selected or edited pinboard last scrolled into sight.
    std::optional<QUuid> m_focusId;
};

} // namespace sw
