#include "preview/WebSurfaceLoader.h"

#include "platform/Log.h"
#include "preview/WebConnectionGuard.h"

#include <QCoreApplication>
#include <QLibrary>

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

} // namespace sw
