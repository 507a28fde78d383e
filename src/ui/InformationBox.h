#pragma once

#include <QString>

class QMessageBox;

namespace sw {

// A message with the information icon, a headline, its explanation below and one OK button,
// the default. It is named by its headline, so a screen reader says what it is about before it
// reads the labels. Main thread only.
class InformationBox
{
public:
    static QString okButton();

    // Shows a new message that stays until dismissed, and then goes, without taking the
    // keyboard from the program the user types in. The message owns itself.
    static QMessageBox *showWithoutActivating(const QString &text, const QString &informativeText);
    // Brings the message in front of every window, gives it the keyboard and waits until it is
    // dismissed.
    static void runModal(const QString &text, const QString &informativeText);

private:
    static void fill(QMessageBox &box, const QString &text, const QString &informativeText);
};

} // namespace sw
