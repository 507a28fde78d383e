#pragma once

#include "platform/LoginItem.h"

#include <QByteArray>
#include <QString>

namespace sw {

// The login item as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<our id>.desktop.
// The session starts it unless it says Hidden=true or X-GNOME-Autostart-enabled=false. An entry of
// the same name in $XDG_CONFIG_DIRS/autostart (installed system-wide) counts until a user entry
// masks it. Folders are read from the environment on every call. Main thread only.
class XdgLoginItem : public LoginItem
{
public:
    // executable: the program the session starts; empty means the running binary.
    explicit XdgLoginItem(QString executable = {});

    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    static QString userEntryPath();
    static QString fileName();
    // The entry we write, with Hidden=true when it is to mask a system-wide one.
    QByteArray entryContents(bool hidden) const;

private:
    QString systemEntryPath() const;
    QString executable() const;

    QString m_executable;
};

} // namespace sw
