#pragma once

#include <QString>

namespace sw {

// The alert shown, once per run, when a paste cannot be typed for the user.
class PastePermissionAlert
{
public:
    enum class Choice { OpenSystemSettings, NotNow };

    static QString messageText();
    static QString informativeText();
    static QString okButton();

    // Brings the program forward and runs the alert modally. Main thread only.
    static Choice run();
};

} // namespace sw
