#pragma once

#include <QtGlobal>

#include <atomic>

namespace sw {

// What one import may hold in memory, and whether it should stop. Every reader of hostile input
// charges what it really builds (decompressed bytes, parsed values, strings) to the item being
// read; what the import keeps of an item moves to the import's total. An item that would pass
// its allowance, or leave the total over its allowance, is refused, so a small file cannot
// unfold into gigabytes and a refused item does not stop the ones after it.
//
// Only the worker that runs the import spends; cancel() and isCancelled() are safe from any
// thread, and a cancelled budget refuses every further charge, so readers stop at their next
// charge or check.
class ImportBudget
{
public:
    struct Limits
    {
        qint64 itemBytes;
        qint64 totalBytes;
    };
    // The other application's clips: one clip may unfold to 128 MiB while it is read; what the
    // import keeps (texts; images go to disk as they are read) stays within 256 MiB.
    static constexpr Limits PasteLimits{qint64(128) << 20, qint64(256) << 20};

    explicit ImportBudget(Limits limits = PasteLimits)
        : m_limits(limits)
    {
    }
    ImportBudget(const ImportBudget &) = delete;
    ImportBudget &operator=(const ImportBudget &) = delete;

    const Limits &limits() const { return m_limits; }

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // For loops that cannot take the budget itself (a decompressor).
    const std::atomic<bool> &cancelFlag() const { return m_cancelled; }

    // Starts the next item: what the previous one spent while it was read is free again.
    void beginItem()
    {
        m_item = 0;
        m_overBudget = false;
    }
    // Charges n bytes built for the current item; false, charging nothing, when the item or the
    // import would pass its allowance or the import was cancelled.
    bool spend(qint64 n);
    // What the current item has spent; rollBack() returns to such a mark when what was built
    // after it is dropped (a parse attempt that failed).
    qint64 itemSpent() const { return m_item; }
    void rollBack(qint64 mark) { m_item = qMin(m_item, mark); }
    // How much more the current item may spend.
    qint64 itemLeft() const;
    // Takes n bytes the import keeps into its total; false when that would pass the total.
    bool keep(qint64 n);
    qint64 kept() const { return m_total; }
    // True once an allowance (not a fault in the data) refused something of the current item.
    bool itemOverBudget() const { return m_overBudget; }
    void noteOverBudget() { m_overBudget = true; }

    // Which allowance refused last: one item's, or the import's total.
    enum class Limit { None, Item, Total };
    Limit refusedBy() const { return m_refusedBy; }
    // Records that n bytes of the current item were refused (by a reader that checks itemLeft()
    // itself), and by which allowance.
    void refuse(qint64 n);

private:
    Limits m_limits;
    qint64 m_item = 0;
    qint64 m_total = 0;
    bool m_overBudget = false;
    Limit m_refusedBy = Limit::None;
    std::atomic<bool> m_cancelled{false};
};

} // namespace sw
