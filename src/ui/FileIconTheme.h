#pragma once

#include <QIcon>
#include <QStringList>

namespace sw {

// Makes file-type icons findable: without a desktop's icon theme Qt looks only in "hicolor",
// which holds no file-type icons (offscreen, not even in the system's icon folders), so the
// freedesktop default theme stands in. Call before the first file-icon lookup, as Qt keeps its
// misses; later calls do nothing. Main thread only.
void useFileIconTheme();

// The icon-theme names for a file's type, best first, told from its name (or that it is a
// folder); no file is read. Safe from any thread.
QStringList fileTypeIconNames(const QString &path, bool isDirectory);

// The theme's icon for a file's type, as cards, preview rows and paste-stack rows show it; null
// when the theme has none. No file is read. Main thread only.
QIcon fileTypeIcon(const QString &path, bool isDirectory);

} // namespace sw
