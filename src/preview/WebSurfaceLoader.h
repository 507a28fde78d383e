#pragma once

#include "preview/WebSurface.h"

#include <memory>

class QOpenGLContext;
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

    // The OpenGL context that the engine's pages and the windows showing them share, made on the
    // first call (as Qt would make it at start for Qt::AA_ShareOpenGLContexts, which a start
    // that shows no web page does not pay for) and deleted when the application ends. Call it
    // before any OpenGL of a window that may show a page: a context made earlier shares nothing.
    static QOpenGLContext *shareContext();
};

} // namespace sw
