#pragma once

#include "platform/GlobalEventMonitor.h"
#include "platform/memory/TestingOnly.h"

#include <utility>

namespace sw {

// A global monitor for tests: the methods play what the user does in other applications. Events
// reach subscribers only while someone watches, like the real one.
class MemoryGlobalEventMonitor : public GlobalEventMonitor
{
    Q_OBJECT
public:
    using GlobalEventMonitor::GlobalEventMonitor;

    void press(std::optional<quint32> keyCode, const QString &text,
               Qt::KeyboardModifiers modifiers = {}, quint32 time = 0, quint32 targetClient = 0)
    {
        if (m_listening)
            Q_EMIT keyDown(GlobalKeyEvent{keyCode, text, modifiers, 0, 0, 0, time, targetClient,
                                          m_repeatDelay, m_repeatInterval});
    }
    // The key repeat the next presses report.
    void setKeyRepeat(quint32 delay, quint32 interval)
    {
        m_repeatDelay = delay;
        m_repeatInterval = interval;
    }
    void release(std::optional<quint32> keyCode, quint32 time = 0)
    {
        if (m_listening)
            Q_EMIT keyUp(GlobalKeyEvent{keyCode, QString(), {}, 0, 0, 0, time, 0});
    }
    // Keys numbered in order (native key code 1), as a counting monitor reports them.
    void pressNumbered(const QString &text, Qt::KeyboardModifiers modifiers = {})
    {
        ++m_sequence;
        if (m_listening)
            Q_EMIT keyDown(GlobalKeyEvent{std::nullopt, text, modifiers, m_sequence, 1, 0, 0, 0});
    }
    // Counts are answered at once with the keys numbered since the event, or, after
    // holdCounts(), only by answerCount().
    void holdCounts() { m_holdCounts = true; }
    quint64 sequence() const { return m_sequence; }
    void answerCount()
    {
        auto [since, done] = std::exchange(m_pendingCount, {});
        if (done)
            done(m_sequence - since);
    }

    void countKeysSince(const GlobalKeyEvent &event, QObject *context,
                        std::function<void(quint64)> done) override
    {
        Q_UNUSED(context);
        if (m_holdCounts)
            m_pendingCount = {event.sequence, std::move(done)};
        else
            done(event.sequence > 0 ? m_sequence - event.sequence : 0);
    }
    void click()
    {
        if (m_listening)
            Q_EMIT mouseDown();
    }
    void activateOtherApplication()
    {
        if (m_listening)
            Q_EMIT otherApplicationActivated();
    }
    void readClipboard(ClipboardRequest read = {})
    {
        if (m_listening)
            Q_EMIT clipboardRead(read);
    }
    int timesStarted() const { return m_starts; }

protected:
    void setListening(bool listening) override
    {
        m_listening = listening;
        if (listening)
            ++m_starts;
    }

private:
    bool m_listening = false;
    int m_starts = 0;
    quint32 m_repeatDelay = 0;
    quint32 m_repeatInterval = 0;
    quint64 m_sequence = 0;
    bool m_holdCounts = false;
    std::pair<quint64, std::function<void(quint64)>> m_pendingCount;
};

} // namespace sw
