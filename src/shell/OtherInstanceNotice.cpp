/*
 * Builds the notice for a second running instance and shows it through InformationBox, with both
 * texts passed through textForPeople first.
 */
#include "shell/OtherInstanceNotice.h"

#include "platform/Log.h"
#include "ui/InformationBox.h"
#include "ui/PeopleText.h"

#include <QMessageBox>

namespace sw {

QString OtherInstanceNotice::messageText()
{
    return textForPeople(QStringLiteral("Stashwell is already running on this display"));
}

QString OtherInstanceNotice::informativeText()
{
    return textForPeople(
        QStringLiteral("Snippets and the paste stack work through the Stashwell that started "
                       "first. This one leaves your typing to it, and takes over when it quits."));
}

QWidget *OtherInstanceNotice::show()
{
    // Nothing here remembers an earlier call, so each one logs and shows again; the caller decides
    // how often.
    logLine(QStringLiteral("[Display] Another Stashwell watches the keys on this display; this "
                           "one leaves snippets and the paste stack to it"));
    return InformationBox::showWithoutActivating(messageText(), informativeText());
}

} // namespace sw
