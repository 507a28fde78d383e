/*
 * Works out the data, config and runtime folders from the XDG variables or from one given root,
 * and narrows folders and files to their owner. The two factories only build strings; the folders
 * are made on disk by ensurePrivateDir().
 */
#include "platform/StoragePaths.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace sw {

namespace {

QString envOr(const char *name, const QString &fallback)
{
    // An unset variable reads as an empty string, so unset and empty both take the fallback.
    const QString value = qEnvironmentVariable(name);
    // Relative values are invalid per the XDG rules and are ignored.
    return value.isEmpty() || !QDir::isAbsolutePath(value) ? fallback : value;
}

} // namespace

StoragePaths StoragePaths::fromEnvironment()
{
    const QString home = QDir::homePath();
    StoragePaths p;
    p.m_dataDir = envOr("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) +
                  QStringLiteral("/Stashwell");
    p.m_configDir =
        envOr("XDG_CONFIG_HOME", home + QStringLiteral("/.config")) + QStringLiteral("/Stashwell");
    // The temporary folder is shared by all users: there the name carries the user's id.
    const QString runtime = envOr("XDG_RUNTIME_DIR", QString());
    // With no usable XDG_RUNTIME_DIR, user 1000 gets stashwell-1000 in the temporary folder; with
    // /run/user/1000 the result is /run/user/1000/stashwell.
    p.m_runtimeDir = runtime.isEmpty()
                         ? QDir::tempPath() + QStringLiteral("/stashwell-%1").arg(::getuid())
                         : runtime + QStringLiteral("/stashwell");
    return p;
}

StoragePaths StoragePaths::underRoot(const QString &root)
{
    StoragePaths p;
    p.m_dataDir = root + QStringLiteral("/data/Stashwell");
    p.m_configDir = root + QStringLiteral("/config/Stashwell");
    p.m_runtimeDir = root + QStringLiteral("/runtime/stashwell");
    return p;
}

QString StoragePaths::dataPath(const QString &relative) const
{
    return m_dataDir + QLatin1Char('/') + relative;
}

bool StoragePaths::ensurePrivateDir(const QString &path)
{
    // mkpath() also succeeds on a folder that exists, so its mode is narrowed again on each call.
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

void StoragePaths::makePrivateFile(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace sw
