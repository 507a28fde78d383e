#pragma once

#include "preview/WebSurface.h"

#include <memory>

class QWidget;

namespace sw {

// Loads the web engine's module (libstashwell_webengine.so beside the program) on first use,
// once per process; it stays loaded, since the engine cannot be unloaded. Main thread only.
class WebSurfaceLoader
{
public:
    // A new surface in the parent; null, with one log line per process, when the module is
    // missing or broken.
    static std::unique_ptr<WebSurface> create(QWidget *parent);
    // Whether the module has been loaded in this process.
    static bool isLoaded();
};

} // namespace sw
