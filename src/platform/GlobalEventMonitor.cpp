/*
 * Counts the live watches and switches listening when the first arrives, when the last leaves, or
 * when permission changes while someone watches. A moved Watch passes its count on without
 * touching the total.
 */
#include "platform/GlobalEventMonitor.h"

#include <utility>

namespace sw {

GlobalEventMonitor::Watch::Watch(GlobalEventMonitor *monitor)
    : m_monitor(monitor)
{
}

GlobalEventMonitor::Watch::Watch(Watch &&other) noexcept
    : m_monitor(std::exchange(other.m_monitor, nullptr))
{
}

GlobalEventMonitor::Watch &GlobalEventMonitor::Watch::operator=(Watch &&other) noexcept
{
    if (this != &other) {
        reset();
        m_monitor = std::exchange(other.m_monitor, nullptr);
    }
    return *this;
}

GlobalEventMonitor::Watch::~Watch()
{
    reset();
}

void GlobalEventMonitor::Watch::reset()
{
    // The pointer is emptied first, so a second reset() cannot release twice; it is already null
    // if the monitor died earlier.
    if (GlobalEventMonitor *monitor = std::exchange(m_monitor, nullptr))
        monitor->release();
}

GlobalEventMonitor::Watch GlobalEventMonitor::watch()
{
    if (m_watchers++ == 0 && m_allowed)
        setListening(true);
    return Watch(this);
}

void GlobalEventMonitor::setAllowed(bool allowed)
{
    if (allowed == m_allowed)
        return;
    m_allowed = allowed;
    if (m_watchers > 0)
        setListening(allowed);
}

void GlobalEventMonitor::release()
{
    if (m_watchers > 0 && --m_watchers == 0 && m_allowed)
        setListening(false);
}

} // namespace sw
