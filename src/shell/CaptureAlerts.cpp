/*
 * Puts up the blocking dialogs of screen capture: a permission notice, two failure alerts and the
 * save dialog. The failure alerts build a message box and pass it to the local runModal(), while
 * the permission notice goes through InformationBox. No state is kept between calls, and only the
 * save dialog returns an answer.
 */
#include "shell/CaptureAlerts.h"

#include "capture/OCRError.h"
#include "ui/InformationBox.h"
#include "ui/PeopleText.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace sw::CaptureAlerts {

namespace {

// Shows and raises the box before exec(), so that it comes to the front even when another
// application is active. exec() returns once the box is closed, so callers may keep it on the
// stack.
void runModal(QMessageBox &box)
{
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace

QString screenRecordingMessageText()
{
    return QStringLiteral("Screen Recording Permission Required");
}

QString screenRecordingInformativeText()
{
    return QStringLiteral(
        "Stashwell needs screen recording permission to take screenshots and capture text from "
        "the screen.\n\nOnly an X11 session grants it: under Wayland, log out and choose an X11 "
        "(Xorg) session.");
}

void showScreenRecordingPermissionAlert()
{
    // No setting grants it, so there is nothing to open: one button closes the alert.
    InformationBox::runModal(screenRecordingMessageText(), screenRecordingInformativeText());
}

void showOCRFailedAlert(const OCRError &error)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("OCR Failed"));
    box.setInformativeText(textForPeople(error.errorDescription()));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runModal(box);
}

void showSaveFailedAlert(const QString &error)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Could not save the screenshot"));
    box.setInformativeText(error);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    runModal(box);
}

QString chooseScreenshotFile(const QString &suggestedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures folder may be unset or not created yet; the dialog then starts in the home
    // folder.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save Screenshot"),
                                                QDir(folder).filePath(suggestedName),
                                                QStringLiteral("PNG image (*.png)"));
    // Typing "shot" gives "shot.png" and "shot.jpg" gives "shot.jpg.png", while "shot.PNG" stays
    // as it is. An empty path stays empty, since callers read it as cancelled.
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += QStringLiteral(".png");
    return path;
}

} // namespace sw::CaptureAlerts
