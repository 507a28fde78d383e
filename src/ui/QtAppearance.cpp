/*
 * Chooses between a light and a dark application palette and installs it. applyTheme() either
 * applies a fixed appearance or starts watching the desktop portal over D-Bus and applies the best
 * answer known so far. The portal's reply and its later change signals both end in
 * setDesktopPreference(), which applies again only while the theme follows the desktop. The
 * palette saved at construction is the fallback, so the object has to exist before anything
 * replaces the application's palette.
 */
#include "ui/QtAppearance.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStyle>

namespace sw {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// The answer usually comes in milliseconds; a portal that hangs must not hold the theme back.
constexpr int kPortalTimeoutMs = 2000;

QColor grey(PaletteColor color, ColorAppearance appearance)
{
    return Palette::color(color, appearance);
}

} // namespace

// The start palette is copied here because apply() later overwrites the application's palette;
// reading it afterwards would return our own greys instead of the desktop's.
QtAppearance::QtAppearance(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_startPalette(QGuiApplication::palette())
{
}

void QtAppearance::applyTheme(const QString &theme)
{
    // Stored first, since followsSystem() reads it when a portal answer arrives later.
    m_theme = theme;
    if (theme == QLatin1String("Light")) {
        apply(ColorAppearance::Light);
    } else if (theme == QLatin1String("Dark")) {
        apply(ColorAppearance::Dark);
    } else {
        // The portal answers asynchronously, so the first apply() uses the start palette. With a
        // light start palette the program begins light and turns dark when the reply says 1.
        watchPortal();
        apply(m_desktopPreference.value_or(Palette::appearanceOf(m_startPalette)));
    }
}

bool QtAppearance::followsSystem() const
{
    return m_theme != QLatin1String("Light") && m_theme != QLatin1String("Dark");
}

void QtAppearance::watchPortal()
{
    // One subscription lasts for the object's lifetime. With a disconnected bus the flag stays
    // false, so a later applyTheme() tries again.
    if (m_watchingPortal || !m_bus.isConnected())
        return;
    m_watchingPortal = true;
    // Subscribed before the value is read, so that a change made between the two steps is not
    // missed.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                  this, SLOT(onPortalSettingChanged(QDBusMessage)));

    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, QStringLiteral("Read"));
    read << kAppearanceNamespace << kColorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &QtAppearance::onPortalReply);
}

void QtAppearance::onPortalReply(QDBusPendingCallWatcher *watcher)
{
    // The watcher is still emitting finished() here, so it must not be deleted at once.
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    // No portal, no such setting, or a timeout: no preference, the start palette decides.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        setDesktopPreference(std::nullopt);
        return;
    }
    setDesktopPreference(colorSchemeFromPortal(reply.arguments().constFirst()));
}

void QtAppearance::onPortalSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal carries namespace, key and value, and is sent for other settings too; those are
    // ignored.
    if (arguments.size() < 3 || arguments[0].toString() != kAppearanceNamespace ||
        arguments[1].toString() != kColorSchemeKey)
        return;
    setDesktopPreference(colorSchemeFromPortal(arguments[2]));
}

void QtAppearance::setDesktopPreference(std::optional<ColorAppearance> preference)
{
    // Kept even under a fixed theme, so that switching back to the desktop's choice needs no new
    // request.
    m_desktopPreference = preference;
    // Emitted before the palette changes: a directly connected slot still sees the old
    // effectiveAppearance(). It is also emitted when the preference stays the same.
    Q_EMIT desktopPreferenceChanged();
    if (followsSystem())
        apply(m_desktopPreference.value_or(Palette::appearanceOf(m_startPalette)));
}

std::optional<ColorAppearance> QtAppearance::colorSchemeFromPortal(const QVariant &value)
{
    // A variant holding a variant holding the number 1 takes two rounds to unwrap and gives Dark.
    QVariant inner = value;
    // At most two wrappers are expected; a deeper nesting is not a colour scheme.
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // The type is checked before the conversion because toLongLong() would also accept a string
    // such as "1".
    switch (inner.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        break;
    default:
        return std::nullopt;
    }
    switch (inner.toLongLong()) {
    case 1:
        return ColorAppearance::Dark;
    case 2:
        return ColorAppearance::Light;
    default:
        return std::nullopt;
    }
}

void QtAppearance::apply(ColorAppearance appearance)
{
    // Null under a plain QGuiApplication, where there is no widget style to set and the palette
    // goes through QGuiApplication.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app && QApplication::style()->name() != QLatin1String("fusion"))
        QApplication::setStyle(QStringLiteral("Fusion"));
    // Skips a needless palette change, which would reach the whole application. Comparing the real
    // palette as well lets a call restore ours after other code replaced it; m_applied is empty at
    // first, so the first call goes through.
    if (m_applied == appearance && QGuiApplication::palette() == palette(appearance))
        return;
    m_applied = appearance;
    if (app)
        QApplication::setPalette(palette(appearance));
    else
        QGuiApplication::setPalette(palette(appearance));
}

QPalette QtAppearance::palette(ColorAppearance a)
{
    using C = PaletteColor;
    const bool dark = a == ColorAppearance::Dark;
    QPalette p;
    p.setColor(QPalette::Window, grey(C::surfaceBackground, a));
    p.setColor(QPalette::Base, grey(C::surfaceRaised, a));
    p.setColor(QPalette::AlternateBase, grey(C::surfaceElevated, a));
    p.setColor(QPalette::Button, grey(C::surfaceElevated, a));
    p.setColor(QPalette::ToolTipBase, grey(C::surfaceElevated, a));
    p.setColor(QPalette::Light, grey(dark ? C::surfaceBorder : C::surfaceBackground, a));
    p.setColor(QPalette::Midlight, grey(C::surfaceElevated, a));
    p.setColor(QPalette::Mid, grey(C::surfaceBorder, a));
    p.setColor(QPalette::Dark, grey(C::textQuaternary, a));
    p.setColor(QPalette::Shadow, dark ? QColor(Qt::black) : grey(C::textTertiary, a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::ToolTipText, QPalette::BrightText})
        p.setColor(role, grey(C::textPrimary, a));
    p.setColor(QPalette::PlaceholderText, grey(C::textTertiary, a));
    // The two-argument setColor() writes all colour groups, so the disabled colours must be set
    // after it or they would be overwritten. The same holds for the disabled highlight below.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, grey(C::textQuaternary, a));
    // Selection and links keep an accent: greys alone cannot mark them.
    const QColor accent = dark ? QColor(0x2a, 0x82, 0xda) : QColor(0x30, 0x8c, 0xc6);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Highlight, grey(C::surfaceBorder, a));
    p.setColor(QPalette::Link, accent);
    // A factor of 120 divides the brightness by 1.2: the dark accent's 218 becomes about 182.
    p.setColor(QPalette::LinkVisited, accent.darker(120));
    return p;
}

} // namespace sw
