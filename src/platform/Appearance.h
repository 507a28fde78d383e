#pragma once

#include <QString>

namespace sw {

// The application's light or dark look. "Light" and "Dark" force one; any other text follows
// the desktop. Main thread only.
class Appearance
{
public:
    virtual ~Appearance() = default;
    virtual void applyTheme(const QString &theme) = 0;
};

} // namespace sw
