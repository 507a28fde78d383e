#pragma once

#include "platform/GlobalEventMonitor.h"
#include "platform/memory/TestingOnly.h"

namespace sw {

// A global monitor for tests: the methods play what the user does in other applications. Events
// reach subscribers only while someone watches, like the real one.
class MemoryGlobalEventMonitor : public GlobalEventMonitor
{
    Q_OBJECT
public:
    using GlobalEventMonitor::GlobalEventMonitor;

    void press(std::optional<quint32> keyCode, const QString &text,
               Qt::KeyboardModifiers modifiers = {})
    {
        if (m_listening)
            Q_EMIT keyDown(GlobalKeyEvent{keyCode, text, modifiers, 0, 0, 0});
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
    void readClipboard()
    {
        if (m_listening)
            Q_EMIT clipboardRead();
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
};

} // namespace sw
