#pragma once

#include "platform/StatusItem.h"
#include "platform/memory/TestingOnly.h"

namespace sw {

// Status item for tests: keeps what it was given and opens its menu on request.
class MemoryStatusItem : public StatusItem
{
    Q_OBJECT
public:
    using StatusItem::StatusItem;

    void setImage(const QIcon &icon, bool isTemplate) override
    {
        m_image = icon;
        m_isTemplate = isTemplate;
    }
    void setAppearsDisabled(bool disabled) override { m_appearsDisabled = disabled; }
    void setToolTip(const QString &text) override { m_toolTip = text; }
    void setMenu(const QList<StatusMenuEntry> &entries) override { m_menu = entries; }
    void setVisible(bool visible) override { m_visible = visible; }

    QIcon image() const { return m_image; }
    bool isTemplate() const { return m_isTemplate; }
    bool appearsDisabled() const { return m_appearsDisabled; }
    QString toolTip() const { return m_toolTip; }
    const QList<StatusMenuEntry> &menu() const { return m_menu; }
    bool isVisible() const { return m_visible; }

    // Opens the menu the way a click would: the owner rebuilds it first.
    const QList<StatusMenuEntry> &openMenu()
    {
        Q_EMIT activated();
        Q_EMIT menuAboutToShow();
        return m_menu;
    }
    // Chooses the entry with this title; false when there is none.
    bool choose(const QString &title)
    {
        for (const StatusMenuEntry &entry : m_menu) {
            if (!entry.isSeparator && entry.title == title) {
                const auto action = entry.action; // the entry may be replaced while it runs
                if (action)
                    action();
                return true;
            }
        }
        return false;
    }

private:
    QIcon m_image;
    bool m_isTemplate = false;
    bool m_appearsDisabled = false;
    QString m_toolTip;
    QList<StatusMenuEntry> m_menu;
    bool m_visible = false;
};

} // namespace sw
