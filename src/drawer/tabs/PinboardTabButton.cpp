/*
 * Draws one pinboard's tab and turns clicks, keys, menu entries and drops into the owner's
 * callbacks. layoutParts() is the single source of geometry, used both for the size hint and for
 * painting. A click only schedules its selection in m_pendingSelect, which a double click, a key
 * activation or the context menu cancels. A drop is answered at once by handleDrop(), and its item
 * goes to commitDrop() through the scheduler. The callbacks can rebuild the row and retire this
 * very tab, so they are run from copies.
 */
#include "drawer/tabs/PinboardTabButton.h"

#include "drawer/cards/CardTexts.h"
#include "drawer/drag/DragState.h"
#include "drawer/tabs/HeaderTabAccessible.h"
#include "drawer/tabs/PinboardColorPicker.h"
#include "drawer/tabs/PinboardDrop.h"
#include "drawer/tabs/TabFonts.h"
#include "ui/MenuFocus.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

namespace sw {
namespace {

QIcon menuIcon(const QString &symbol, const QPalette &palette)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Leaves two pixels clear on each side: 2 + 28 = 30 of 32.
    SymbolIcon::paint(painter, symbol, QRectF(2, 2, 28, 28), Palette::textPrimary(palette));
    return QIcon(pixmap);
}

// Calls a copy: the callback may rebuild the tabs, which replaces this tab's callbacks (and the
// values they captured) while the call is running.
template <typename Callback, typename... Args>
void call(const Callback &callback, const Args &...args)
{
    if (const Callback copy = callback)
        copy(args...);
}

} // namespace

PinboardTabButton::PinboardTabButton(Scheduler &scheduler, DragState &dragState, QWidget *parent)
    : HeaderTab(parent)
    , m_scheduler(scheduler)
    , m_dragState(dragState)
{
    installHeaderTabAccessibility();
    // Without this Qt delivers no drag or drop events to the tab.
    setAcceptDrops(true);
    // Every tab lights up while a card is dragged anywhere.
    connect(&m_dragState, &DragState::draggedItemIdChanged, this, qOverload<>(&QWidget::update));
    updateAccessibility();
}

PinboardTabButton::~PinboardTabButton()
{
    // The waiting click captures this, so it must not run once the tab is gone.
    m_pendingSelect.cancel();
}

void PinboardTabButton::setPinboard(const Pinboard &pinboard)
{
    // The row passes the pinboard again on every rebuild; an equal one needs no further work.
    if (pinboard == m_pinboard)
        return;
    m_pinboard = pinboard;
    updateAccessibility();
    changed();
}

void PinboardTabButton::selectedChanged()
{
    updateAccessibility();
}

QString PinboardTabButton::accessibleLabel(const Pinboard &pinboard)
{
    // The label counts the pinboard's identifiers, whatever count the tab shows.
    return pinboard.name + QStringLiteral(" pinboard, ") +
           QString::number(pinboard.itemIds.size()) + QStringLiteral(" items");
}

void PinboardTabButton::updateAccessibility()
{
    // The tooltip carries the whole name, which the tab itself may show cut short.
    setToolTip(m_pinboard.name);
    // Selected or not is the tab's state (HeaderTabAccessible).
    setAccessibleName(accessibleLabel(m_pinboard));
}

QColor PinboardTabButton::backgroundColor() const
{
    // Tested first because a card held over this tab also meets the next condition, and the tab
    // under the pointer must stand out from the other lit ones.
    if (m_dragOver)
        return Palette::surfaceBorder(palette());
    // Every tab lights up as a target while a card is dragged.
    if (m_dragState.draggedItemId())
        return Palette::surfaceElevated(palette());
    return HeaderTab::backgroundColor();
}

QString PinboardTabButton::shownTitle() const
{
    const QFontMetrics metrics(tabTitleFont(font()));
    // Uses the same font and limit as the name box in layoutParts(), so a name 230 wide is cut to
    // fit its box of 160.
    return metrics.elidedText(m_pinboard.name, Qt::ElideRight, maximumNameWidth);
}

// Lays the parts out from left to right starting at (0, 0), with x as the next free column;
// paintEvent() moves the result to the middle of the widget. QRect::right() is the last column
// inside a rectangle, hence the + 1 after each part.
PinboardTabButton::Parts PinboardTabButton::layoutParts() const
{
    Parts parts;
    const QFontMetrics countMetrics(tabCountFont(font()));
    const QString count = countText();
    if (isCompact()) {
        // Dot 9, spacing 4, padding 10 all round.
        const int inner = std::max(9, countMetrics.height());
        const int height = inner + 20;
        int x = 10;
        parts.dot = QRect(x, (height - 9) / 2, 9, 9);
        x += 9;
        if (itemCount()) {
            x += 4;
            parts.count = QRect(x, 10, countMetrics.horizontalAdvance(count), inner);
            x = parts.count.right() + 1;
        }
        parts.size = QSize(x + 10, height);
        return parts;
    }
    // Dot 8, spacing 7, padding 12 left and right and 7 above and below.
    const QFontMetrics nameMetrics(tabTitleFont(font()));
    const int badgeHeight = countMetrics.height() + 4;
    // The badge adds to the height only when there is a count. With a name 50 wide and 16 high and
    // a count 7 wide and 13 high, the badge is 19 by 17 and the tab 17 + 14 = 31 high. The name
    // starts at x = 27, the badge at 27 + 50 + 7 = 84, and the width is 84 + 19 + 12 = 115.
    const int inner = std::max({8, nameMetrics.height(), itemCount() ? badgeHeight : 0});
    const int height = inner + 14;
    int x = 12;
    parts.dot = QRect(x, (height - 8) / 2, 8, 8);
    x += 8 + 7;
    const int nameWidth =
        std::min(nameMetrics.horizontalAdvance(m_pinboard.name), maximumNameWidth);
    parts.name = QRect(x, 7, nameWidth, inner);
    x = parts.name.right() + 1;
    if (itemCount()) {
        x += 7;
        parts.count = QRect(x, (height - badgeHeight) / 2,
                            countMetrics.horizontalAdvance(count) + 12, badgeHeight);
        x = parts.count.right() + 1;
    }
    parts.size = QSize(x + 12, height);
    return parts;
}

QSize PinboardTabButton::sizeHint() const
{
    return layoutParts().size;
}

void PinboardTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    // Filled before the translation below, so it covers the whole widget and not just the laid out
    // parts.
    if (const QColor fill = backgroundColor(); fill.isValid())
        painter.fillRect(rect(), fill);

    const Parts parts = layoutParts();
    // Centres the parts when the layout gives the tab more room than its hint: 120 for parts 115
    // wide shifts them by 2.
    painter.translate((width() - parts.size.width()) / 2, (height() - parts.size.height()) / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CardTexts::pinboardColor(m_pinboard.color));
    painter.drawEllipse(parts.dot);
    if (!parts.name.isEmpty()) {
        QColor text = Palette::textPrimary(pal);
        text.setAlphaF(0.9f);
        painter.setFont(tabTitleFont(font()));
        painter.setPen(text);
        painter.drawText(parts.name, Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
    }
    paintCount(painter, parts.count);
    paintFocusRing(painter, *this);
}

void PinboardTabButton::mousePressEvent(QMouseEvent *event)
{
    // A press of any other button clears the flag, so a release counts as a click only when the
    // left press came last.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PinboardTabButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!click || std::exchange(m_swallowRelease, false))
        return;
    // A second click within the double-click time makes it an edit instead.
    m_pendingSelect.cancel();
    // m_callbacks is read when the delay runs out, so a rebuild in the meantime means the newer
    // onSelect is called.
    m_pendingSelect = m_scheduler.after(Scheduler::Duration(QApplication::doubleClickInterval()),
                                        this, [this] { call(m_callbacks.onSelect); });
}

void PinboardTabButton::activatedByKey()
{
    // A click still waiting would otherwise select a second time.
    m_pendingSelect.cancel();
    call(m_callbacks.onSelect);
}

void PinboardTabButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends the double click in place of the second press, so the selection scheduled by the
    // first release may still be waiting.
    m_pendingSelect.cancel();
    m_pressed = false;
    m_swallowRelease = true;
    call(m_callbacks.onEdit);
}

QString PinboardTabButton::deleteEntryText(const QString &name, qsizetype itemCount)
{
    // "Work" with 1 item gives Delete “Work” and unpin 1 clip; 0 or 2 items give clips.
    return QStringLiteral("Delete \u201c") + name + QStringLiteral("\u201d and unpin ") +
           QString::number(itemCount) +
           (itemCount == 1 ? QStringLiteral(" clip") : QStringLiteral(" clips"));
}

QMenu *PinboardTabButton::makeContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The entries hold their own copies, since a rebuild can replace this tab's callbacks or
    // remove the tab while the menu is open. For the same reason the connections below use the
    // menu as their context, not the tab.
    const Callbacks callbacks = m_callbacks;
    const QPalette &pal = palette();

    QAction *rename =
        menu->addAction(menuIcon(QStringLiteral("pencil"), pal), QStringLiteral("Rename"));
    connect(rename, &QAction::triggered, menu, [callbacks] {
        if (callbacks.onEdit)
            callbacks.onEdit();
    });
    menu->addSeparator();

    QPointer<QMenu> guard(menu);
    auto *picker = new PinboardColorPicker(
        m_pinboard.color,
        [callbacks, guard](PinboardColor color) {
            // A choice inside an embedded widget does not close a menu by itself. With
            // WA_DeleteOnClose, close() defers the deletion, so the picker and this running
            // callback still exist for the call below.
            if (guard)
                guard->close();
            if (callbacks.onColorChange)
                callbacks.onColorChange(color);
        },
        QList<PinboardColor>(allPinboardColors.begin(), allPinboardColors.end()), 4);
    auto *pickerAction = new QWidgetAction(menu);
    // The menu's entry for the row, as a screen reader names it.
    pickerAction->setText(picker->accessibleName());
    // The action takes ownership of the picker and belongs to the menu, so both go with it.
    pickerAction->setDefaultWidget(picker);
    menu->addAction(pickerAction);
    menu->addSeparator();

    const QIcon trash = menuIcon(QStringLiteral("trash"), pal);
    const auto remove = [callbacks] {
        if (callbacks.onDelete)
            callbacks.onDelete();
    };
    if (m_pinboard.itemIds.isEmpty()) {
        QAction *action = menu->addAction(trash, QStringLiteral("Delete Pinboard"));
        connect(action, &QAction::triggered, menu, remove);
    } else {
        // Two steps, saying how many items lose their pin.
        QMenu *submenu = menu->addMenu(trash, QStringLiteral("Delete Pinboard"));
        QAction *action =
            submenu->addAction(trash, deleteEntryText(m_pinboard.name, m_pinboard.itemIds.size()));
        connect(action, &QAction::triggered, menu, remove);
    }
    return menu;
}

void PinboardTabButton::contextMenuEvent(QContextMenuEvent *event)
{
    // A left click just before the right click must not select the tab under the open menu.
    m_pendingSelect.cancel();
    // Owned by the drawer's window, so that the drawer counts it as its own, and not by this
    // tab, which the menu's callbacks may remove.
    QMenu *menu = makeContextMenu(window());
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    activateFirstEntryWhenShown(menu);
    menu->popup(event->globalPos());
}

void PinboardTabButton::setDragOver(bool over)
{
    if (over != m_dragOver) {
        m_dragOver = over;
        update();
    }
}

void PinboardTabButton::dragEnterEvent(QDragEnterEvent *event)
{
    // Either source is enough: the shared record of a dragged card, or mime data that PinboardDrop
    // accepts.
    if (m_dragState.draggedItemId() || PinboardDrop::isAcceptedDrag(event->mimeData())) {
        event->acceptProposedAction();
        setDragOver(true);
    } else {
        event->ignore();
    }
}

void PinboardTabButton::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt sends moves only after the enter event was accepted, so the data is not tested again.
    event->acceptProposedAction();
}

void PinboardTabButton::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragOver(false);
    QWidget::dragLeaveEvent(event);
}

void PinboardTabButton::dropEvent(QDropEvent *event)
{
    // Qt sends a drop instead of a leave event, so the highlight has to be cleared here too.
    setDragOver(false);
    if (handleDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool PinboardTabButton::handleDrop(const QMimeData *mime)
{
    const PinboardDrop::Result result = PinboardDrop::interpret(m_dragState.draggedItemId(), mime);
    // The item and the answer are separate: without an item nothing is posted, and result.taken is
    // returned either way.
    if (result.itemId) {
        // Committed after the drop has been answered.
        const QUuid id = *result.itemId;
        // The id is captured by value because result is gone when the task runs.
        m_scheduler.post(this, [this, id] { commitDrop(id); });
    }
    return result.taken;
}

void PinboardTabButton::commitDrop(const QUuid &itemId)
{
    // onDrop may rebuild the row, but the row retires tabs with deleteLater(), so m_dragState can
    // still be used afterwards. Clearing the record ends the lit fill that backgroundColor() gives
    // during a drag.
    call(m_callbacks.onDrop, itemId);
    m_dragState.setDraggedItemId(std::nullopt);
}

} // namespace sw
