#pragma once

#include <QString>

namespace sw {

class OCRError;

// The modal questions and alerts of screen capture. Main thread only.
namespace CaptureAlerts {

QString screenRecordingMessageText();
QString screenRecordingInformativeText();
// Nothing to open on Linux: an X11 session needs no permission, and a Wayland session cannot
// grant one to us.
void showScreenRecordingPermissionAlert();
// "OCR Failed" with the error's text.
void showOCRFailedAlert(const OCRError &error);
// "Could not save the screenshot" with the system's words.
void showSaveFailedAlert(const QString &error);
// A save dialog for PNG files proposing the name in the pictures folder; empty when cancelled.
QString chooseScreenshotFile(const QString &suggestedName);

} // namespace CaptureAlerts
} // namespace sw
