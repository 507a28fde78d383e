#include "preview/WebSurfaceLoader.h"

#include "platform/Log.h"
#include "preview/WebConnectionGuard.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

QT_BEGIN_NAMESPACE
// Qt's own global share context, which Qt::AA_ShareOpenGLContexts fills in at start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace sw {

namespace {

struct Module
{
    bool tried = false;
    CreateWebSurface create = nullptr;
};

Module &module()
{
    static Module loaded;
    return loaded;
}

} // namespace

std::unique_ptr<WebSurface> WebSurfaceLoader::create(QWidget *parent)
{
    Module &loaded = module();
    if (!loaded.tried) {
        loaded.tried = true;
        // The engine takes the shared context it finds when it loads.
        shareContext();
        // The engine connects through the guard from its start, or does not start.
        if (!WebConnectionGuard::prepareEngine())
            return nullptr;
        // Only the program's own folder is searched: a module found anywhere else would run
        // someone else's code.
        QLibrary library(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/libstashwell_webengine.so"));
        if (library.load())
            loaded.create =
                reinterpret_cast<CreateWebSurface>(library.resolve(CreateWebSurfaceSymbol));
        if (!loaded.create)
            logLine(QStringLiteral("[WebPageView] The web engine could not be loaded: %1")
                        .arg(library.errorString()));
    }
    return loaded.create ? std::unique_ptr<WebSurface>(loaded.create(parent)) : nullptr;
}

bool WebSurfaceLoader::isLoaded()
{
    return module().create != nullptr;
}

QOpenGLContext *WebSurfaceLoader::shareContext()
{
    if (QOpenGLContext *context = qt_gl_global_share_context())
        return context;
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // As Qt does: set even when the display offers no OpenGL, so that it is made once.
    context->create();
    qt_gl_set_global_share_context(context);
    // Post routines run last-added first, so the engine's own teardown, added when it loads
    // after this, is done with the context before it goes, and the display is still there.
    qAddPostRoutine([] {
        delete qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
    });
    return context;
}

} // namespace sw
