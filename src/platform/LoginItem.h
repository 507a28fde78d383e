#pragma once

namespace sw {

// Whether the application starts when the user logs in. Main thread only.
class LoginItem
{
public:
    virtual ~LoginItem() = default;

    // The state the session will act on, read afresh on every call.
    virtual bool isEnabled() const = 0;
    // Registers or unregisters the application; returns whether that succeeded.
    virtual bool setEnabled(bool enabled) = 0;
};

} // namespace sw
