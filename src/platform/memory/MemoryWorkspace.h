/*
 * Answers workspace queries from values set beforehand and logs the links and files it is asked to
 * show. install() fills the path and icon tables under the same id, and the lookups read them; the
 * frontmost and running applications are set separately and are not checked against those tables.
 */
#pragma once

#include "platform/Workspace.h"
#include "platform/memory/TestingOnly.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace sw {

// Scripted workspace for tests; links and files are recorded, never opened.
class MemoryWorkspace : public Workspace
{
public:
    std::optional<RunningApplication> frontmostApplication() const override { return m_front; }
    QList<RunningApplication> runningApplications() const override { return m_running; }
    std::optional<QString> applicationPath(const QString &id) const override
    {
        // Tells an unknown id from an installed one; value() alone would return an empty path.
        if (!m_installed.contains(id))
            return std::nullopt;
        return m_installed.value(id);
    }
    QIcon iconForApplication(const QString &id) const override
    {
        // Counts misses too, so a test can see whether a caller caches icons.
        ++m_iconLookups;
        return m_icons.value(id);
    }

    bool openURL(const QUrl &url) override
    {
        m_openedURLs.append(url);
        return true;
    }
    void revealFile(const QString &path) override { m_revealedFiles.append(path); }

    void setFrontmost(std::optional<RunningApplication> app) { m_front = std::move(app); }
    void setRunning(QList<RunningApplication> apps) { m_running = std::move(apps); }
    // Installing an id again replaces its path and icon. The id "editor" gets the path
    // /usr/share/applications/editor.desktop; no such file is created.
    void install(const QString &id, const QIcon &icon)
    {
        m_installed.insert(id, QStringLiteral("/usr/share/applications/") + id +
                                   QStringLiteral(".desktop"));
        m_icons.insert(id, icon);
    }
    int iconLookups() const { return m_iconLookups; }
    const QList<QUrl> &openedURLs() const { return m_openedURLs; }
    const QStringList &revealedFiles() const { return m_revealedFiles; }

private:
    std::optional<RunningApplication> m_front;
    QList<RunningApplication> m_running;
    QHash<QString, QString> m_installed;
    QHash<QString, QIcon> m_icons;
    // Mutable because the const iconForApplication() counts its calls.
    mutable int m_iconLookups = 0;
    QList<QUrl> m_openedURLs;
    QStringList m_revealedFiles;
};

} // namespace sw
