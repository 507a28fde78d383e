#pragma once

#include "ui/KeyNames.h"

#include <QString>

namespace sw {

// The one function that renders texts shown to people: key names as keyNamesForPeople() writes
// them, and the words that name the other system's programs and places in their Linux words,
// whole words only and case-sensitive ("Finder" reads "Files", "macOS" "Linux", "System
// Settings" "Desktop Settings", "menu bar" "system tray", "iCloud" "CouchDB", "iPhone" "other
// computers", "Dock" "taskbar"). Every other character stays as written. Identifiers, stored keys
// and log lines are not texts. Safe from any thread.
QString textForPeople(const QString &text, CommandKeyRole role = CommandKeyRole::InApplication);

} // namespace sw
