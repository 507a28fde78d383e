#pragma once

#include <QObject>

#include <functional>

namespace sw {

// Tells whether the text field with the keyboard focus says it is a password field. Asked only
// when something is about to be typed into it. Main thread only.
class PasswordFieldProbe
{
public:
    virtual ~PasswordFieldProbe() = default;

    // `answer` gets false when nobody can tell. It may run before this returns; otherwise it runs
    // on a later turn, and not at all once `context` is gone.
    virtual void askFocusedField(QObject *context, std::function<void(bool isPassword)> answer) = 0;
};

} // namespace sw
