/*
 * Keeps the item's picture, tool tip, menu and visibility, and shows them through a
 * QSystemTrayIcon once a tray exists. The setters for picture and tool tip store their value first
 * and touch the tray icon only if it has been created; showIfPossible() applies what was stored.
 * While no tray is found, a repeating task calls that method again until it succeeds or the item
 * is hidden.
 */
#include "platform/qt/TrayStatusItem.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPalette>

namespace sw {

namespace {

constexpr std::chrono::seconds kTrayPollInterval{5};
constexpr qreal kDisabledOpacity = 0.35;

QPixmap tinted(const QPixmap &source, const QColor &color)
{
    QPixmap out(source.size());
    // Without the ratio, a 32-pixel source at ratio 2 would be drawn 16 units wide and fill only a
    // quarter of the canvas.
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, source);
    // Keep the shape's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is in pixels while the painter counts in logical units, so at a ratio of 2 it
    // reaches past the edge and is clipped, which still covers the whole picture.
    painter.fillRect(out.rect(), color);
    return out;
}

QPixmap faded(const QPixmap &source)
{
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // An opaque pixel ends near alpha 89 of 255; its colour stays as it is.
    painter.setOpacity(kDisabledOpacity);
    painter.drawPixmap(0, 0, source);
    return out;
}

} // namespace

TrayStatusItem::TrayStatusItem(Scheduler &scheduler, QObject *parent)
    : StatusItem(parent)
    , m_scheduler(scheduler)
    , m_menu(std::make_unique<QMenu>())
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItem::menuAboutToShow);
    // A template follows the application's appearance, so redraw when the palette changes.
    qApp->installEventFilter(this);
}

TrayStatusItem::~TrayStatusItem()
{
    m_trayPoll.cancel();
    // The tray icon refers to the menu: let it go first.
    delete m_tray;
}

void TrayStatusItem::setImage(const QIcon &icon, bool isTemplate)
{
    m_image = icon;
    m_isTemplate = isTemplate;
    updateIcon();
}

void TrayStatusItem::setAppearsDisabled(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    updateIcon();
}

void TrayStatusItem::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_tray)
        m_tray->setToolTip(text);
}

void TrayStatusItem::setMenu(const QList<StatusMenuEntry> &entries)
{
    // The entry being chosen may be the one that asks for the rebuild: delete actions later.
    const QList<QAction *> old = m_menu->actions();
    for (QAction *action : old) {
        m_menu->removeAction(action);
        action->deleteLater();
    }
    for (const StatusMenuEntry &entry : entries) {
        if (entry.isSeparator) {
            m_menu->addSeparator();
            continue;
        }
        // QMenu shows the text after a tab in its shortcut column.
        QString text = entry.title;
        if (!entry.shortcutText.isEmpty())
            text += QLatin1Char('\t') + entry.shortcutText;
        auto *action = new QAction(text, m_menu.get());
        const QString iconName = themeIconName(entry.symbolName);
        if (!iconName.isEmpty())
            action->setIcon(QIcon::fromTheme(iconName));
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        if (!entry.keySequence.isEmpty())
            action->setShortcut(entry.keySequence);
        // The callback is copied, since the entries belong to the caller. setChecked() above emits
        // toggled and not triggered, so building the menu runs no action.
        if (entry.action)
            connect(action, &QAction::triggered, this, [run = entry.action] { run(); });
        m_menu->addAction(action);
    }
}

void TrayStatusItem::setVisible(bool visible)
{
    m_visible = visible;
    if (visible) {
        showIfPossible();
        return;
    }
    m_trayPoll.cancel();
    if (m_tray)
        m_tray->hide();
}

void TrayStatusItem::showIfPossible()
{
    if (!m_visible)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // A tick of the poll comes back through here, so the test keeps it from starting another
        // poll on top of the running one.
        if (!m_trayPoll.isActive())
            m_trayPoll = m_scheduler.every(kTrayPollInterval, this, [this] { showIfPossible(); });
        return;
    }
    // May cancel the very task that is calling; QtScheduler removes its timer with deleteLater(),
    // so the callback can still finish.
    m_trayPoll.cancel();
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_menu.get());
        connect(m_tray, &QSystemTrayIcon::activated, this, &TrayStatusItem::onActivated);
    }
    // Values set while there was no tray icon never reached one, so they are applied now.
    m_tray->setIcon(renderedIcon());
    m_tray->setToolTip(m_toolTip);
    m_tray->show();
}

void TrayStatusItem::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Emitted before the popup, so a directly connected slot can still rebuild the menu.
    Q_EMIT activated();
    // The context click opens the menu by itself; a plain click should too.
    if (reason == QSystemTrayIcon::Trigger && !m_menu->isVisible())
        m_menu->popup(QCursor::pos());
}

// Each size is tinted and faded on its own, so the panel can pick a close match. Sizes the icon
// cannot supply are left out, and a null image gives an empty icon.
QIcon TrayStatusItem::renderedIcon() const
{
    if (m_image.isNull())
        return {};
    const QColor ink = QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    QIcon out;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = m_image.pixmap(QSize(side, side));
        if (pixmap.isNull())
            continue;
        if (m_isTemplate)
            pixmap = tinted(pixmap, ink);
        if (m_disabled)
            pixmap = faded(pixmap);
        out.addPixmap(pixmap);
    }
    return out;
}

void TrayStatusItem::updateIcon()
{
    if (m_tray)
        m_tray->setIcon(renderedIcon());
}

// Only a template is redrawn, since other images keep their own colours. The base class's answer
// is returned so that the event goes on to its receiver.
bool TrayStatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_isTemplate)
        updateIcon();
    return StatusItem::eventFilter(watched, event);
}

// A symbol that is not in the table yields an empty name, and setMenu() then leaves the entry
// without an icon.
QString TrayStatusItem::themeIconName(const QString &symbolName)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("clipboard"), QStringLiteral("edit-paste")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-list-details")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("camera-photo")},
        {QStringLiteral("macwindow"), QStringLiteral("video-display")},
        {QStringLiteral("text.viewfinder"), QStringLiteral("insert-text")},
        {QStringLiteral("pause.circle"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-contents")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh")},
        {QStringLiteral("power"), QStringLiteral("application-exit")},
    };
    return names.value(symbolName);
}

} // namespace sw
