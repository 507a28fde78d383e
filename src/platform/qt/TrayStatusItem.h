#pragma once

#include "platform/Scheduler.h"
#include "platform/StatusItem.h"

#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace sw {

// Status item on the desktop panel's tray (XEmbed or StatusNotifierItem, whichever Qt finds).
// A left click opens the menu as a right click does. Without a tray (a bare X server, a session
// without a panel) nothing is shown: the state is kept and the tray is looked for again every
// few seconds, so a panel that starts after the program still gets the item.
// Main thread only.
class TrayStatusItem : public StatusItem
{
    Q_OBJECT
public:
    explicit TrayStatusItem(Scheduler &scheduler, QObject *parent = nullptr);
    ~TrayStatusItem() override;

    void setImage(const QIcon &icon, bool isTemplate) override;
    void setAppearsDisabled(bool disabled) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<StatusMenuEntry> &entries) override;
    void setVisible(bool visible) override;

    // The menu as built; exposed for tests.
    QMenu *menu() const { return m_menu.get(); }
    // Whether a tray icon is on a panel now.
    bool isShown() const { return m_tray && m_tray->isVisible(); }
    // The picture as handed to the tray: tinted when a template, faded when disabled.
    QIcon renderedIcon() const;
    // An icon from the desktop's theme standing in for a symbol name; empty when none fits.
    static QString themeIconName(const QString &symbolName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateIcon();
    void showIfPossible();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    Scheduler &m_scheduler;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QSystemTrayIcon> m_tray;
    TaskHandle m_trayPoll;
    QIcon m_image;
    bool m_isTemplate = false;
    bool m_disabled = false;
    bool m_visible = false;
    QString m_toolTip;
};

} // namespace sw
