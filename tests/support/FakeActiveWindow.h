#pragma once

#include "platform/ActiveWindow.h"

#include <QList>

namespace sw::test {

// The system's active window as the test sets it; activations are recorded, not carried out.
class FakeActiveWindow : public ActiveWindow
{
public:
    std::optional<WindowId> activeWindow() const override { return active; }
    void activate(WindowId window) override { activations.append(window); }

    std::optional<WindowId> active;
    QList<WindowId> activations;
};

} // namespace sw::test
