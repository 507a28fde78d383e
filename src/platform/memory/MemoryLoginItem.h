#pragma once

#include "platform/LoginItem.h"
#include "platform/memory/TestingOnly.h"

namespace sw {

// Login item for tests: remembers the state and can be told to fail.
class MemoryLoginItem : public LoginItem
{
public:
    bool isEnabled() const override { return m_enabled; }
    bool setEnabled(bool enabled) override
    {
        ++m_requests;
        if (m_failing)
            return false;
        m_enabled = enabled;
        return true;
    }

    // Further requests fail and change nothing.
    void setFailing(bool failing) { m_failing = failing; }
    // Sets the state as if the session reported it, without counting a request.
    void setSystemState(bool enabled) { m_enabled = enabled; }
    int requests() const { return m_requests; }

private:
    bool m_enabled = false;
    bool m_failing = false;
    int m_requests = 0;
};

} // namespace sw
