#include "shell/PastePermissionAlert.h"

#include "ui/PeopleText.h"

#include <QMessageBox>
#include <QPushButton>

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
    return textForPeople(QStringLiteral("OK"));
}

PastePermissionAlert::Choice PastePermissionAlert::run()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(messageText());
    box.setInformativeText(informativeText());
    // No desktop setting grants pasting (only the session type does), so there is nothing to
    // open: one button.
    QPushButton *ok = box.addButton(okButton(), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return Choice::NotNow;
}

} // namespace sw
