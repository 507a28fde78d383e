#include "shell/PastePermissionAlert.h"

#include "ui/InformationBox.h"
#include "ui/PeopleText.h"

namespace sw {

QString PastePermissionAlert::messageText()
{
    return textForPeople(QStringLiteral("Copied, but Stashwell can\u2019t paste for you yet"));
}

QString PastePermissionAlert::informativeText()
{
    return textForPeople(
        QStringLiteral("The item is on your clipboard, so you can press \u2318V yourself.\n\n"
                       "Stashwell pastes for you only in an X11 session: under Wayland, log out "
                       "and choose an X11 (Xorg) session."));
}

QString PastePermissionAlert::okButton()
{
    return InformationBox::okButton();
}

PastePermissionAlert::Choice PastePermissionAlert::run()
{
    // No desktop setting grants pasting (only the session type does), so there is nothing to
    // open: one button.
    InformationBox::runModal(messageText(), informativeText());
    return Choice::NotNow;
}

} // namespace sw
