#pragma once

#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

namespace sw::test {

// Stands in for a window manager's focus-stealing prevention at its strictest: every window
// outside `known` that becomes active is refused at least once, the keyboard handed back to
// `keeper`; after that, a window asked for as the user asks (a pager's request, as a taskbar
// click sends) is let through. Whether a real window manager refuses a new window depends on
// timestamps and timing; this refuses every time. On its own connection and thread, so it
// answers within a round trip whatever the program's event loop is doing.
class FocusKeeper
{
public:
    FocusKeeper(QList<quint32> known, quint32 keeper);
    ~FocusKeeper();
    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

    // How often it has taken the keyboard back (counted once the window manager did).
    int handBacks() const { return m_handBacks; }
    // Whether `window` was refused, asked for again as the user asks, and every hand-back has
    // been carried out: from then on nothing here takes the keyboard from it.
    bool gaveUpOn(quint32 window) const;

private:
    void watch(QList<quint32> known, quint32 keeper);

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_watching{false};
    std::atomic<int> m_handBacks{0};
    mutable std::mutex m_mutex;
    QList<quint32> m_gaveUpOn;
    std::thread m_thread;
};

} // namespace sw::test
