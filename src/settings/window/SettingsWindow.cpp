/*
 * Shows a fixed-size settings window with a list of sections on the left and one pane on the
 * right. A click in the list goes to selectSection, which updates the rows, disposes of the old
 * pane and installs what makePane returns. The Snippets pane is the exception, as it comes from a
 * factory or is a kept widget that is parked on the window instead of being deleted. Closing is
 * only requested by signal, from the button or from keyPressEvent.
 */
#include "settings/window/SettingsWindow.h"

#include "platform/KeyCodes.h"
#include "platform/WindowServices.h"
#include "settings/panes/AboutSettingsPane.h"
#include "settings/panes/AppearanceSettingsPane.h"
#include "settings/panes/GeneralSettingsPane.h"
#include "settings/panes/PaletteLabel.h"
#include "settings/panes/PrivacySettingsPane.h"
#include "settings/panes/ScreenCaptureSettingsPane.h"
#include "settings/panes/SettingsFonts.h"
#include "settings/panes/SettingsPane.h"
#include "settings/panes/SettingsSymbol.h"
#include "settings/panes/ShortcutsSettingsPane.h"
#include "settings/panes/StorageSettingsPane.h"
#include "settings/window/SettingsSidebarItem.h"
#include "ui/AccessibleFactory.h"
#include "ui/KeyEvents.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace sw {

namespace {

constexpr quint32 CarbonKeyW = 13;

// The sidebar's 20 × 20 close button: an "xmark" on the elevated grey.
class CloseButton : public QAbstractButton
{
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setToolTip(QStringLiteral("Close settings"));
        setAccessibleName(QStringLiteral("Close settings"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::surfaceElevated(palette()));
        const QColor color = Palette::textTertiary(palette());
        SettingsSymbol::paint(painter, QStringLiteral("xmark"), QRectF(6, 6, 8, 8), color);
        if (hasFocus()) {
            painter.setPen(QPen(color, 1, Qt::DotLine));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

// A filled strip: the sidebar's background and the lines between the window's parts.
class FilledWidget : public QWidget
{
public:
    FilledWidget(PaletteColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, not stored, so the strip follows a changed
        // palette. The temporary painter ends with the statement.
        QPainter(this).fillRect(rect(), Palette::color(m_color, palette()));
    }

private:
    PaletteColor m_color;
};

// The window's 1-wide outline, drawn over its contents and blind to the mouse.
class Outline : public QWidget
{
public:
    explicit Outline(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Palette::surfaceBorder(palette()), 1));
        // The half-unit inset puts the 1-wide line fully inside the widget: at a width of 680 its
        // centre runs from 0.5 to 679.5.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The position found by carbonKeyCodeByPosition wins over the Qt key. The fallback knows just the
// two keys the window acts on; for others the result is empty, which equals neither in
// keyPressEvent.
std::optional<quint32> keyPosition(const QKeyEvent &event, const KeyboardLayout *layout)
{
    if (const auto code = carbonKeyCodeByPosition(event, layout))
        return code;
    // Events without a native key code (synthetic ones) are known by their Qt key.
    if (event.key() == Qt::Key_Escape)
        return CarbonKey::Escape;
    if (event.key() == Qt::Key_W)
        return CarbonKeyW;
    return std::nullopt;
}

} // namespace

SettingsWindow::SettingsWindow(const SettingsPaneServices &services, WindowServices *windows,
                               QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_services(services)
    , m_windows(windows)
{
    setWindowTitle(QStringLiteral("Stashwell Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    giveAccessibleRole(this, QAccessible::Dialog);
    setFixedSize(Width, Height);
    // A click on an empty part keeps the keys here; Tab goes round the controls only.
    setFocusPolicy(Qt::ClickFocus);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    auto *line = new FilledWidget(PaletteColor::surfaceBorder, this);
    line->setFixedWidth(1);
    row->addWidget(line);
    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_content, 1);
    // Needs the sidebar items and the content layout made above, since it marks the item and adds
    // the pane to that layout.
    selectSection(SettingsSection::General);
    // The outline lies over the sidebar and the pane, as the last child.
    auto *outline = new Outline(this);
    // Set once, which is enough because the window's size is fixed.
    outline->setGeometry(rect());
    outline->raise();
}

// A shown pane is a child of m_content and dies with it. One deleted here first leaves its
// parent's child list, so Qt does not delete it a second time.
SettingsWindow::~SettingsWindow()
{
    // A kept Snippets pane belongs to the window only while it shows it.
    if (m_snippetsPane && m_snippetsPane != m_pane)
        delete m_snippetsPane;
}

QWidget *SettingsWindow::buildSidebar()
{
    auto *sidebar = new FilledWidget(PaletteColor::surfaceRaised, this);
    sidebar->setFixedWidth(SidebarWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    header->setSpacing(0);
    m_closeButton = new CloseButton(sidebar);
    connect(m_closeButton, &QAbstractButton::clicked, this, &SettingsWindow::closeRequested);
    header->addWidget(m_closeButton);
    header->addStretch(1);
    header->addWidget(new PaletteLabel(QStringLiteral("SETTINGS"), PaletteColor::textTertiary,
                                       settingsFont(10, QFont::Bold, true, 2), sidebar));
    column->addLayout(header);

    auto *line = new FilledWidget(PaletteColor::surfaceElevated, sidebar);
    line->setFixedHeight(1);
    column->addWidget(line);

    auto *scroll = new QScrollArea(sidebar);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The sections take Tab, not the unnamed area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    list->setAccessibleName(QStringLiteral("Sections"));
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(0, 6, 0, 6);
    items->setSpacing(0);
    for (SettingsSection section : allSettingsSections()) {
        auto *item = new SettingsSidebarItem(section, list);
        m_items[section] = item;
        items->addWidget(item);
        // The signal is clicked and not toggled: selectSection itself changes the checked state,
        // which emits toggled but not clicked, so it is not entered again.
        connect(item, &QAbstractButton::clicked, this, [this, section] { selectSection(section); });
    }
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return sidebar;
}

SettingsSidebarItem *SettingsWindow::sidebarItem(SettingsSection section) const
{
    // The constructor adds an item for each listed section; at() would throw for a value without
    // one.
    return m_items.at(section);
}

// If Snippets is showing, it is selected again so that the new factory's pane appears at once. An
// empty factory brings back the placeholder.
void SettingsWindow::setSnippetsPaneFactory(std::function<QWidget *()> factory)
{
    m_snippetsFactory = std::move(factory);
    if (m_selected == SettingsSection::Snippets)
        selectSection(SettingsSection::Snippets);
}

void SettingsWindow::setSnippetsPane(QWidget *pane)
{
    // A replaced pane that is still on show is left alone here. Once m_snippetsPane points to the
    // new one, selectSection no longer sees the old one as kept and deletes it.
    if (m_snippetsPane && m_snippetsPane != pane && m_snippetsPane != m_pane)
        delete m_snippetsPane;
    m_snippetsPane = pane;
    if (pane) {
        pane->hide();
        pane->setParent(this);
    }
    // Reads the pointer at each visit: after a null pane, or one deleted elsewhere while hidden,
    // it returns null and makePane falls back to the placeholder.
    m_snippetsFactory = [this]() -> QWidget * { return m_snippetsPane; };
    if (m_selected == SettingsSection::Snippets)
        selectSection(SettingsSection::Snippets);
}

// There is no early return for the section already selected. Both Snippets setters rely on this to
// refresh the view, and clicking the current item likewise rebuilds its pane.
void SettingsWindow::selectSection(SettingsSection section)
{
    // The items are auto-exclusive, so Qt ignores unchecking the checked one directly; it is
    // cleared when the new item gets checked in the same loop.
    for (auto &[s, item] : m_items)
        item->setSelected(s == section);
    m_selected = section;
    if (m_pane) {
        m_content->layout()->removeWidget(m_pane);
        if (m_pane == m_snippetsPane) {
            m_pane->hide();
            // Moved out of m_content but still owned by the window, so the pane keeps its state
            // until the next visit.
            m_pane->setParent(this);
        } else {
            // Deleted now: a pane's late callbacks are guarded by the pane itself.
            delete m_pane;
        }
        m_pane = nullptr;
    }
    m_pane = makePane(section);
    m_pane->setParent(m_content);
    m_content->layout()->addWidget(m_pane);
    // Needed because setParent hides a widget, even one that was visible before.
    m_pane->show();
}

// Never returns null, as selectSection uses the result unchecked. The panes built here have no
// parent yet; selectSection gives them one and later deletes them, and the same goes for a
// factory's widget unless it is the kept pane.
QWidget *SettingsWindow::makePane(SettingsSection section)
{
    switch (section) {
    case SettingsSection::General:
        return new GeneralSettingsPane(m_services);
    case SettingsSection::Appearance:
        return new AppearanceSettingsPane(m_services);
    case SettingsSection::Shortcuts:
        return new ShortcutsSettingsPane(m_services);
    case SettingsSection::ScreenCapture:
        return new ScreenCaptureSettingsPane(m_services);
    case SettingsSection::Snippets:
        if (m_snippetsFactory) {
            if (QWidget *pane = m_snippetsFactory())
                return pane;
        }
        return snippetsPlaceholder();
    case SettingsSection::Privacy:
        return new PrivacySettingsPane(m_services);
    case SettingsSection::Storage:
        return new StorageSettingsPane(m_services);
    case SettingsSection::About:
        return new AboutSettingsPane(m_services);
    }
    // Reached only by a value outside the enum.
    return new QWidget;
}

QWidget *SettingsWindow::snippetsPlaceholder()
{
    auto *pane = new SettingsPane(QStringLiteral("Snippets"));
    auto *note = new PaletteLabel(QStringLiteral("Snippets are not available yet."),
                                  PaletteColor::textTertiary, settingsFont(12));
    pane->addElement(note);
    return pane;
}

void SettingsWindow::placeOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Rounded down like the window's integer origin: (midX − 340, midY − 240).
    const int x = area.x() + area.width() / 2 - Width / 2;
    // The area's origin is added so that panels and screen offsets count: for an area at (0, 40)
    // of 1920 × 1040, x is 960 - 340 = 620 and y is 40 + 520 - 240 = 320.
    const int y = area.y() + area.height() / 2 - Height / 2;
    setGeometry(x, y, Width, Height);
}

void SettingsWindow::present()
{
    winId(); // the native window, so that its states are in place before it maps
    // windowHandle() is null until a native window exists, hence the winId() call before it.
    if (m_windows && windowHandle())
        m_windows->setOnAllDesktops(windowHandle());
    show();
    raise();
    activateWindow();
}

// Sees a key only if the focused child did not accept it, so a control may use Escape for itself
// first.
void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    const std::optional<quint32> key = keyPosition(*event, m_services.keyboardLayout);
    const bool escape = key == CarbonKey::Escape;
    // testFlag asks only whether Ctrl is among the modifiers, so Ctrl+Shift+W counts too.
    const bool closeKey = key == CarbonKeyW && event->modifiers().testFlag(Qt::ControlModifier);
    if (escape || closeKey) {
        event->accept();
        // The event is accepted first and no member is used afterwards, since the owner may
        // release the window in answer to this signal.
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::mousePressEvent(QMouseEvent *event)
{
    // Dragging an empty part of the window moves it.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        // Hands the drag to the window system, so no move events need handling here. Presses that
        // a child ignores arrive here as well, which makes the sidebar's empty parts drag the
        // window.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SettingsWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Palette::surfaceBackground(palette()));
}

} // namespace sw
