#pragma once

#include "settings/panes/SettingsPaneServices.h"
#include "settings/window/SettingsSection.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;

namespace sw {

class SettingsSidebarItem;
class WindowServices;

// The settings window: 680 × 480, frameless, above other windows and on every desktop, moved by
// dragging its background. A 180-wide sidebar of the eight sections (close button and title on
// top), a 1-wide line, and the pane of the selected section, made anew each time its section is
// shown, so a pane's own state starts afresh after every switch. It opens on General.
// Escape, Ctrl+W (with any other modifiers) and the close button ask to close it: the owner
// closes and releases it on closeRequested(); without one nothing happens. Main thread only.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 680;
    static constexpr int Height = 480;
    static constexpr int SidebarWidth = 180;

    // The services outlive the window; windows may be null (no desktop to stick to).
    SettingsWindow(const SettingsPaneServices &services, WindowServices *windows,
                   QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // The Snippets section's content, made by the owner each time the section is shown. Until
    // one is given, the section shows a short placeholder.
    void setSnippetsPaneFactory(std::function<QWidget *()> factory);
    // The same with one widget, kept for the window's life and shown again on each visit.
    void setSnippetsPane(QWidget *pane);

    SettingsSection selectedSection() const { return m_selected; }
    void selectSection(SettingsSection section);
    QWidget *currentPane() const { return m_pane; }
    SettingsSidebarItem *sidebarItem(SettingsSection section) const;
    QAbstractButton *closeButton() const { return m_closeButton; }

    // Centres the window on the primary screen's available area; without a screen it stays.
    void placeOnScreen();
    // Puts the window on every desktop, shows it, raises it and gives it the keyboard.
    void present();

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *makePane(SettingsSection section);
    QWidget *snippetsPlaceholder();

    SettingsPaneServices m_services;
    WindowServices *m_windows;
    std::map<SettingsSection, SettingsSidebarItem *> m_items;
    QAbstractButton *m_closeButton = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_pane = nullptr;
    SettingsSection m_selected = SettingsSection::General;
    std::function<QWidget *()> m_snippetsFactory;
    QPointer<QWidget> m_snippetsPane;
};

} // namespace sw
