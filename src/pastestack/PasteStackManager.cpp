/*
 * Keeps a list of captured clipboard items and loads the clipboard with whichever of them is to be
 * pasted next. Captures go to the end of the list, so the order flag alone decides whether the
 * first or the last element is next. While the stack is active, removing the next item or changing
 * the order writes the new next item to the clipboard; replacing the whole list does not. The list
 * and the active flag are the shared state, and signals are sent directly from the methods that
 * change them.
 */
#include "pastestack/PasteStackManager.h"

#include "core/ClipboardManager.h"
#include "platform/Scheduler.h"

#include <algorithm>

namespace sw {

PasteStackManager::PasteStackManager(ClipboardManager &clipboardManager, Scheduler &scheduler,
                                     QObject *parent)
    : QObject(parent)
    , m_clipboardManager(clipboardManager)
    , m_scheduler(scheduler)
{
}

void PasteStackManager::start()
{
    setStackItems({});
    m_isActive = true;
    setPollInterval(ActivePollInterval);
    // Without this a second start() would leave two connections and call capture() twice for one
    // copy. Disconnecting an empty connection does nothing.
    disconnect(m_subscription);
    m_subscription = connect(&m_clipboardManager, &ClipboardManager::captured, this,
                             &PasteStackManager::capture);
}

void PasteStackManager::stop()
{
    // The items stay in the list. A load still waiting from pasteItem() finds the flag cleared and
    // writes nothing.
    m_isActive = false;
    disconnect(m_subscription);
    setPollInterval(IdlePollInterval);
}

void PasteStackManager::setPollInterval(std::chrono::milliseconds interval)
{
    if (m_clipboardManager.pollInterval() == interval)
        return;
    m_clipboardManager.setPollInterval(interval);
    // A running poll takes the new interval at once; a stopped one stays stopped.
    if (m_clipboardManager.isMonitoring())
        m_clipboardManager.startMonitoring();
}

void PasteStackManager::capture(const ClipboardItem &item)
{
    if (!m_isActive)
        return;
    // Compared by identity key, not id: copying A, B and A again leaves the stack at A, B.
    const QString key = item.identityKey();
    for (const ClipboardItem &stacked : std::as_const(m_stackItems)) {
        if (stacked.identityKey() == key)
            return;
    }
    m_stackItems.append(item);
    Q_EMIT stackItemsChanged();
    // Read after the signal, whose slots may have changed the stack or stopped it. With A stacked
    // and B just copied, oldest first gives A, which is written back over B; newest first gives B,
    // which is there already.
    const std::optional<ClipboardItem> next = nextItem();
    // The clipboard already holds the capture: the user has just copied it.
    if (next && next->id == item.id) {
        Q_EMIT clipboardLoaded();
        return;
    }
    if (m_isActive && next)
        write(*next);
}

void PasteStackManager::advance()
{
    const std::optional<ClipboardItem> next = nextItem();
    if (!next)
        return;
    removeAll(next->id);
    if (m_isActive)
        writeNextItem();
}

void PasteStackManager::itemPasted(const QUuid &id)
{
    const bool present = std::any_of(m_stackItems.cbegin(), m_stackItems.cend(),
                                     [&id](const ClipboardItem &item) { return item.id == id; });
    // A second report of the same paste must not write the clipboard again.
    if (!present)
        return;
    removeAll(id);
    if (m_isActive)
        writeNextItem();
}

QList<ClipboardItem> PasteStackManager::itemsInPasteOrder() const
{
    QList<ClipboardItem> items = m_stackItems;
    if (m_newestFirst)
        std::reverse(items.begin(), items.end());
    return items;
}

void PasteStackManager::pasteItem(const ClipboardItem &item)
{
    // Written before it leaves the stack; the next item replaces it only after the delay, if the
    // stack is still active then.
    write(item);
    removeAll(item.id);
    m_scheduler.after(NextItemDelay, this, [this] {
        if (m_isActive)
            writeNextItem();
    });
}

void PasteStackManager::removeItem(const QUuid &id)
{
    // Looked up before the removal. With A, B, C oldest first, removing B leaves the clipboard
    // alone, while removing A loads B.
    const std::optional<ClipboardItem> next = nextItem();
    const bool wasNext = next && next->id == id;
    removeAll(id);
    if (wasNext && m_isActive)
        writeNextItem();
}

void PasteStackManager::setStackItems(QList<ClipboardItem> items)
{
    m_stackItems = std::move(items);
    Q_EMIT stackItemsChanged();
}

void PasteStackManager::setNewestFirst(bool newestFirst)
{
    const bool changed = newestFirst != m_newestFirst;
    m_newestFirst = newestFirst;
    if (!changed)
        return;
    Q_EMIT newestFirstChanged();
    if (m_isActive)
        writeNextItem();
}

std::optional<ClipboardItem> PasteStackManager::nextItem() const
{
    if (m_stackItems.isEmpty())
        return std::nullopt;
    return m_newestFirst ? m_stackItems.last() : m_stackItems.first();
}

void PasteStackManager::write(const ClipboardItem &item)
{
    if (!m_clipboardManager.copyToPasteboard(item, false)) {
        Q_EMIT textUnreadable(WholeText::unreadableWhy());
        return;
    }
    Q_EMIT clipboardLoaded();
}

void PasteStackManager::writeNextItem()
{
    if (const std::optional<ClipboardItem> next = nextItem())
        write(*next);
}

void PasteStackManager::removeAll(const QUuid &id)
{
    const qsizetype removed =
        m_stackItems.removeIf([&id](const ClipboardItem &item) { return item.id == id; });
    if (removed > 0)
        Q_EMIT stackItemsChanged();
}

} // namespace sw
