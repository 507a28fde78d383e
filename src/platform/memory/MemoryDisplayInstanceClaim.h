#pragma once

#include "platform/DisplayInstanceClaim.h"
#include "platform/memory/TestingOnly.h"

namespace sw {

// A display claim for tests: another instance holds the display while `otherHolds`.
class MemoryDisplayInstanceClaim : public DisplayInstanceClaim
{
    Q_OBJECT
public:
    using DisplayInstanceClaim::DisplayInstanceClaim;

    bool claim() override
    {
        m_claimed = true;
        setHolds(!m_otherHolds);
        return holdsDisplay();
    }
    // Another instance takes the display (this one loses it), or quits (this one, having
    // claimed, takes over).
    void setOtherHolds(bool otherHolds)
    {
        m_otherHolds = otherHolds;
        if (otherHolds)
            setHolds(false);
        else if (m_claimed)
            setHolds(true);
    }

private:
    bool m_otherHolds = false;
    bool m_claimed = false;
};

} // namespace sw
