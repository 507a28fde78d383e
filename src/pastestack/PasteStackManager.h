#pragma once

#include "core/ClipboardItem.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <optional>

namespace sw {

class ClipboardManager;
class Scheduler;

// The paste stack: while active, every copy the clipboard manager captures joins the stack, and
// the clipboard is kept loaded with the next item, which each Ctrl+V elsewhere consumes
// (advance()). Writes go through ClipboardManager::copyToPasteboard without moving the item in
// the history, so they are never captured again. Main thread only.
class PasteStackManager : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ActivePollInterval{120};
    static constexpr std::chrono::milliseconds IdlePollInterval{500};
    // After a click in the panel the chosen item stays on the clipboard this long, so the posted
    // Ctrl+V pastes it; then the next item is loaded.
    static constexpr std::chrono::milliseconds NextItemDelay{450};

    PasteStackManager(ClipboardManager &clipboardManager, Scheduler &scheduler,
                      QObject *parent = nullptr);

    void start();
    void stop();
    // The next item has just been pasted elsewhere.
    void advance();
    // This item has just been pasted elsewhere (pastes close together take items in order, and
    // one may be taken before an earlier one): it leaves the stack and the clipboard is loaded
    // with the next item. Nothing happens when it is gone already.
    void itemPasted(const QUuid &id);
    // The user chose this item in the panel.
    void pasteItem(const ClipboardItem &item);
    void removeItem(const QUuid &id);

    bool isActive() const { return m_isActive; }
    const QList<ClipboardItem> &stackItems() const { return m_stackItems; }
    // Replaces the stack; writes nothing ("Clear stack" sets it to empty).
    void setStackItems(QList<ClipboardItem> items);
    bool newestFirst() const { return m_newestFirst; }
    void setNewestFirst(bool newestFirst);
    // The item the next Ctrl+V pastes: the oldest, or the newest in newest-first order.
    std::optional<ClipboardItem> nextItem() const;
    // The items in the order pastes take them, the next first.
    QList<ClipboardItem> itemsInPasteOrder() const;

Q_SIGNALS:
    void stackItemsChanged();
    void newestFirstChanged();
    // The clipboard has just come to hold an item of the stack: one the stack wrote, or the copy
    // it just took in while that is the next item.
    void clipboardLoaded();
    // The next item's text could not be read whole: the clipboard was not loaded with it (and a
    // paste the stack answers gets nothing).
    void textUnreadable(const QString &why);

private:
    void capture(const ClipboardItem &item);
    void write(const ClipboardItem &item);
    void writeNextItem();
    void removeAll(const QUuid &id);
    void setPollInterval(std::chrono::milliseconds interval);

    ClipboardManager &m_clipboardManager;
    Scheduler &m_scheduler;
    QList<ClipboardItem> m_stackItems;
    bool m_newestFirst = false;
    bool m_isActive = false;
    QMetaObject::Connection m_subscription;
};

} // namespace sw
