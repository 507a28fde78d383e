#pragma once

namespace sw {

// Makes file-type icons findable: without a desktop's icon theme Qt looks only in "hicolor",
// which holds no file-type icons (offscreen, not even in the system's icon folders), so the
// freedesktop default theme stands in. Call before the first file-icon lookup, as Qt keeps its
// misses; later calls do nothing. Main thread only.
void useFileIconTheme();

} // namespace sw
