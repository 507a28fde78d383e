#pragma once

#include "platform/Workspace.h"
#include "platform/memory/TestingOnly.h"

#include <QHash>

namespace sw {

// Scripted workspace for tests.
class MemoryWorkspace : public Workspace
{
public:
    std::optional<RunningApplication> frontmostApplication() const override { return m_front; }
    QList<RunningApplication> runningApplications() const override { return m_running; }
    std::optional<QString> applicationPath(const QString &id) const override
    {
        if (!m_installed.contains(id))
            return std::nullopt;
        return m_installed.value(id);
    }
    QIcon iconForApplication(const QString &id) const override
    {
        ++m_iconLookups;
        return m_icons.value(id);
    }

    void setFrontmost(std::optional<RunningApplication> app) { m_front = std::move(app); }
    void setRunning(QList<RunningApplication> apps) { m_running = std::move(apps); }
    void install(const QString &id, const QIcon &icon)
    {
        m_installed.insert(id, QStringLiteral("/usr/share/applications/") + id +
                                   QStringLiteral(".desktop"));
        m_icons.insert(id, icon);
    }
    int iconLookups() const { return m_iconLookups; }

private:
    std::optional<RunningApplication> m_front;
    QList<RunningApplication> m_running;
    QHash<QString, QString> m_installed;
    QHash<QString, QIcon> m_icons;
    mutable int m_iconLookups = 0;
};

} // namespace sw
