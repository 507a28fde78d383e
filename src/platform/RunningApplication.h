#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace sw {

// An application with at least one window, as the window manager lists it.
struct RunningApplication
{
    // Desktop-entry id (the .desktop file name without extension), else the WM_CLASS class.
    std::optional<QString> bundleIdentifier;
    // Display name; empty when the application has none.
    QString localizedName;
    qint64 processId = 0;
    // A normal, task-bar application (the "regular" activation policy).
    bool isRegular = true;
    QIcon icon;
};

} // namespace sw
