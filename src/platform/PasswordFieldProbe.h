#pragma once

#include <QObject>

#include <functional>

namespace sw {

// Tells whether the text field that the keys typed so far went to says it is a password field:
// the one with the keyboard focus once its program has handled them. Asked only when something is
// about to be typed into it. Main thread only.
class PasswordFieldProbe
{
public:
    enum class FieldKind {
        // Says it is no password field, or nobody can ever tell (no accessibility bus, a program
        // that exposes none of its fields).
        Ordinary,
        Password,
        // The program exposes its fields but gave no usable answer for this one, or none that
        // is still focused.
        Unknown,
    };

    virtual ~PasswordFieldProbe() = default;

    // `answer` may run before this returns; otherwise on a later turn, and not at all once
    // `context` is gone. A busy program may answer late: callers bound their own wait.
    virtual void askFocusedField(QObject *context, std::function<void(FieldKind)> answer) = 0;
};

} // namespace sw
