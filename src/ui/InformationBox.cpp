/*
 * Builds information boxes for two uses that share fill(): one is shown without activation and
 * deletes itself on closing, the other lives on the stack until exec() returns.
 */
#include "ui/InformationBox.h"

#include "ui/PeopleText.h"

#include <QMessageBox>
#include <QPushButton>

namespace sw {

QString InformationBox::okButton()
{
    return textForPeople(QStringLiteral("OK"));
}

void InformationBox::fill(QMessageBox &box, const QString &text, const QString &informativeText)
{
    box.setIcon(QMessageBox::Information);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setAccessibleName(text);
    box.setDefaultButton(box.addButton(okButton(), QMessageBox::AcceptRole));
}

QMessageBox *InformationBox::showWithoutActivating(const QString &text,
                                                   const QString &informativeText)
{
    auto *box = new QMessageBox;
    // The box has no parent, so this attribute is what frees it; the returned pointer must not be
    // used after the box closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    fill(*box, text, informativeText);
    box->setModal(false);
    box->show();
    return box;
}

void InformationBox::runModal(const QString &text, const QString &informativeText)
{
    QMessageBox box;
    fill(box, text, informativeText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The box is shown first, since raise() and activateWindow() act on a visible window.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace sw
