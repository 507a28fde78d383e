#pragma once

#include "platform/Appearance.h"
#include "ui/Palette.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPalette>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace sw {

// The theme on Qt: "Light" and "Dark" apply the Fusion style with a palette built from our
// greys. Any other theme follows the desktop: the desktop portal's colour-scheme preference,
// read without blocking and followed as it changes, and where the portal is missing or has no
// preference, the lightness of the palette the application started with.
// Main thread only.
class QtAppearance : public QObject, public Appearance
{
    Q_OBJECT
public:
    // The bus is where the desktop portal lives; a disconnected one means there is none.
    explicit QtAppearance(QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);

    void applyTheme(const QString &theme) override;

    // The appearance last applied.
    ColorAppearance effectiveAppearance() const
    {
        return m_applied.value_or(ColorAppearance::Light);
    }
    // What the desktop portal asks for; none without a portal or without a preference.
    std::optional<ColorAppearance> desktopPreference() const { return m_desktopPreference; }

    // The Fusion palette for an appearance, made of the palette greys.
    static QPalette palette(ColorAppearance appearance);
    // The portal's colour scheme in a Read reply or a change signal: older portals wrap the
    // value in a second variant. 1 is dark, 2 light; 0 (no preference) and anything else none.
    static std::optional<ColorAppearance> colorSchemeFromPortal(const QVariant &value);

Q_SIGNALS:
    // The portal answered (an error answers "no preference") or reported a change.
    void desktopPreferenceChanged();

private Q_SLOTS:
    // QtDBus connects signals by signature only.
    void onPortalSettingChanged(const QDBusMessage &message);

private:
    bool followsSystem() const;
    void watchPortal();
    void onPortalReply(QDBusPendingCallWatcher *watcher);
    void setDesktopPreference(std::optional<ColorAppearance> preference);
    void apply(ColorAppearance appearance);

    QDBusConnection m_bus;
    QPalette m_startPalette;
    QString m_theme;
    bool m_watchingPortal = false;
    std::optional<ColorAppearance> m_desktopPreference;
    std::optional<ColorAppearance> m_applied;
};

} // namespace sw
