#pragma once

#include <QString>

namespace sw {

// Where the program keeps its files, following the XDG base-directory variables.
// The data folder holds what people copy, so folders are 0700 and files 0600.
class StoragePaths
{
public:
    // Reads XDG_DATA_HOME / XDG_CONFIG_HOME / XDG_RUNTIME_DIR (with their standard fallbacks).
    static StoragePaths fromEnvironment();
    // Everything under one root, for tests.
    static StoragePaths underRoot(const QString &root);

    QString dataDir() const { return m_dataDir; }       // .../Stashwell
    QString configDir() const { return m_configDir; }   // .../Stashwell
    QString runtimeDir() const { return m_runtimeDir; } // .../stashwell or /tmp/stashwell-<uid>
    QString dataPath(const QString &relative) const;

    // Creates the folder (and parents) and restricts it to the owner; returns false on failure.
    static bool ensurePrivateDir(const QString &path);
    // Restricts an existing file to the owner.
    static void makePrivateFile(const QString &path);

private:
    QString m_dataDir;
    QString m_configDir;
    QString m_runtimeDir;
};

} // namespace sw
