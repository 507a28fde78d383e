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
        QStringLiteral("The item is on your clipboard, so you can press \u2318V yourself.\n\nTo "
                       "have Stashwell paste automatically, allow it in System Settings > Privacy "
                       "& Security > Accessibility."));
}

QString PastePermissionAlert::openSettingsButton()
{
    return textForPeople(QStringLiteral("Open System Settings"));
}

QString PastePermissionAlert::notNowButton()
{
    return textForPeople(QStringLiteral("Not Now"));
}

PastePermissionAlert::Choice PastePermissionAlert::run()
{
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(messageText());
    box.setInformativeText(informativeText());
    QPushButton *open = box.addButton(openSettingsButton(), QMessageBox::AcceptRole);
    box.addButton(notNowButton(), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == open ? Choice::OpenSystemSettings : Choice::NotNow;
}

} // namespace sw
