#include "shell/OtherInstanceNotice.h"

#include "platform/Log.h"
#include "ui/PeopleText.h"

#include <QMessageBox>
#include <QPushButton>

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
    logLine(QStringLiteral("[Display] Another Stashwell watches the keys on this display; this "
                           "one leaves snippets and the paste stack to it"));
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setIcon(QMessageBox::Information);
    box->setText(messageText());
    box->setInformativeText(informativeText());
    box->setAccessibleName(messageText());
    box->setDefaultButton(
        box->addButton(textForPeople(QStringLiteral("OK")), QMessageBox::AcceptRole));
    box->setModal(false);
    box->show();
    return box;
}

} // namespace sw
