#pragma once

#include <QString>

class QWidget;

namespace sw {

// Tells the user that another instance of the program on the same display watches the keys
// (snippets, the paste stack), so this one leaves them to it: one console line, and a message
// that stays until dismissed without taking the keyboard from the program the user types in.
class OtherInstanceNotice
{
public:
    static QString messageText();
    static QString informativeText();
    // Logs and shows the message; it closes (and goes) when dismissed.
    static QWidget *show();
};

} // namespace sw
