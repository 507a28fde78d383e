/*
 * Tells which applications run and which is in front, by reading window properties over Qt's X
 * connection and joining them with the installed desktop entries. A query gets the shared session,
 * which holds the root window and the atoms; requestWindow() then asks for a window's properties,
 * collectWindow() turns the replies into WindowFacts, entryFor() looks for a desktop entry and
 * describe() merges the two. Windows with the same identifier and process become one application.
 * Lookups by identifier use the desktop entries alone and need no X connection. Only the session
 * is kept between calls, so window data is read anew for each query.
 */
#include "platform/x11/X11Workspace.h"

#include "platform/x11/WmIcon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace sw {

namespace {

// xcb replies are malloc'ed blocks, so a unique_ptr has to release them with free instead of
// delete.
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

// _NET_WM_ICON holds every size an application offers; reading 256 KiB covers the usual sizes up
// to 128x128 (or one 256x256) without pulling megabytes for each window.
constexpr uint32_t MaxIconWords = 64 * 1024;
// Property lengths are requested in 32-bit units, so this allows 65536 window ids in one read.
constexpr uint32_t MaxClientWindows = 64 * 1024;

// Indexes both AtomNames and the session's atoms, so names and enumerators must keep the same
// order. isRegularType() treats everything from TypeNormal up to AtomCount as a window type: an
// atom of another kind belongs before TypeNormal.
enum Atom {
    ActiveWindow,
    ClientList,
    WmPid,
    WmWindowType,
    WmState,
    StateSkipTaskbar,
    WmIcon,
    GtkApplicationId,
    KdeDesktopFile,
    TypeNormal,
    // The other standard window types; a window whose first known type is one of them is not a
    // task-bar application.
    TypeDesktop,
    TypeDock,
    TypeToolbar,
    TypeMenu,
    TypeUtility,
    TypeSplash,
    TypeDialog,
    TypeDropdownMenu,
    TypePopupMenu,
    TypeTooltip,
    TypeNotification,
    TypeCombo,
    TypeDnd,
    AtomCount
};

// A name forgotten here would still compile and leave a null pointer at the end, on which the
// strlen in session() would fail.
constexpr const char *AtomNames[AtomCount] = {
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_ICON",
    "_GTK_APPLICATION_ID",
    "_KDE_NET_WM_DESKTOP_FILE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
};

// Waits for the reply of one request. A failed request, as for a window destroyed meanwhile, gives
// a null pointer, which words() and bytes() read as empty.
PropertyReply takeReply(xcb_connection_t *c, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t *error = nullptr;
    PropertyReply reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    return reply;
}

// The 32-bit items of a property, empty when it has another format. They point into the reply,
// so a temporary reply is refused: it would be freed before the items are read.
std::pair<const uint32_t *, uint32_t> words(const PropertyReply &reply)
{
    if (!reply || reply->format != 32)
        return {nullptr, 0};
    // The value length is in bytes: 12 bytes are 3 items.
    return {static_cast<const uint32_t *>(xcb_get_property_value(reply.get())),
            static_cast<uint32_t>(xcb_get_property_value_length(reply.get()) / 4)};
}
std::pair<const uint32_t *, uint32_t> words(PropertyReply &&reply) = delete;

// Copies the data, so unlike words() it may be given a temporary reply, as focusedClient() does.
QByteArray bytes(const PropertyReply &reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// A desktop-file id named by a window: "org.gnome.Foo", "org.kde.foo.desktop" or a path.
QString desktopIdFromHint(const QByteArray &hint)
{
    // Only the part after the last slash counts: "/usr/share/applications/foo.desktop" becomes
    // "foo.desktop" and then "foo", while "org.gnome.Foo" has no slash and stays whole.
    QString id = QFileInfo(QString::fromUtf8(hint).trimmed()).fileName();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

} // namespace

// What stays the same while the connection lasts. The connection is borrowed from Qt and must not
// be closed here.
struct X11WorkspaceSession
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = XCB_NONE;
    uint32_t idBase = 0;
    uint32_t idMask = 0;
    xcb_atom_t atoms[AtomCount] = {};

    xcb_atom_t atom(Atom a) const { return atoms[a]; }
    // Sends without waiting; each cookie returned must later be given to takeReply(). A property
    // stored with another type than the one asked for comes back without a value.
    xcb_get_property_cookie_t request(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      uint32_t maxWords) const
    {
        return xcb_get_property(connection, 0, window, property, type, 0, maxWords);
    }
    // Costs a full round trip per call, so work on many windows goes through requestWindow()
    // instead.
    PropertyReply read(xcb_window_t window, Atom property, xcb_atom_t type, uint32_t maxWords) const
    {
        return takeReply(connection, request(window, atom(property), type, maxWords));
    }
};

namespace {

using Session = X11WorkspaceSession;

// What identifies a client window's application.
struct WindowFacts
{
    xcb_window_t id = XCB_NONE;
    QString instance;
    QString wmClass;
    QString desktopIdHint;
    // Stays 0 when the window does not name its process.
    qint64 pid = 0;
    bool own = false;
    bool regular = true;
};

// The replies one window needs, asked for together so that many windows cost one round trip.
struct WindowRequest
{
    xcb_window_t window;
    xcb_get_property_cookie_t wmClass, pid, type, state, gtkId, kdeFile;
};

// Sends six requests and waits for none; the result must go to collectWindow() exactly once.
// Lengths are in 32-bit units, so 256 allows 1024 bytes of text. The two desktop ids may have any
// type, since bytes() checks only for the 8-bit format.
WindowRequest requestWindow(const Session &s, xcb_window_t window)
{
    return {window,
            s.request(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
            s.request(window, s.atom(WmPid), XCB_ATOM_CARDINAL, 1),
            s.request(window, s.atom(WmWindowType), XCB_ATOM_ATOM, 32),
            s.request(window, s.atom(WmState), XCB_ATOM_ATOM, 64),
            s.request(window, s.atom(GtkApplicationId), XCB_GET_PROPERTY_TYPE_ANY, 256),
            s.request(window, s.atom(KdeDesktopFile), XCB_GET_PROPERTY_TYPE_ANY, 256)};
}

bool isRegularType(const Session &s, const PropertyReply &typeReply)
{
    const auto [types, count] = words(typeReply);
    // The list is in order of preference; the first standard type decides, none means normal.
    for (uint32_t i = 0; i < count; ++i) {
        // A type that matches no known atom leaves the decision to the next one: for an unknown
        // type, then dialog, then normal, the dialog decides and the result is false.
        for (int a = TypeNormal; a < AtomCount; ++a) {
            if (types[i] == s.atom(Atom(a)))
                return a == TypeNormal;
        }
    }
    return true;
}

// Takes every reply of the request (so none is left behind); none when the window is gone.
std::optional<WindowFacts> collectWindow(const Session &s, const WindowRequest &r)
{
    xcb_connection_t *c = s.connection;
    const PropertyReply wmClass = takeReply(c, r.wmClass);
    const PropertyReply pid = takeReply(c, r.pid);
    const PropertyReply type = takeReply(c, r.type);
    const PropertyReply state = takeReply(c, r.state);
    const PropertyReply gtkId = takeReply(c, r.gtkId);
    const PropertyReply kdeFile = takeReply(c, r.kdeFile);
    // A property that is merely not set still gives a reply, an empty one; a null reply means that
    // the request itself failed.
    if (!wmClass)
        return std::nullopt;

    WindowFacts w;
    w.id = r.window;
    // "instance\0class\0"; ICCCM strings are Latin-1.
    const QList<QByteArray> parts = bytes(wmClass).split('\0');
    // "foo\0Bar\0" splits into "foo", "Bar" and an empty rest. For a window without WM_CLASS,
    // value() supplies empty strings where a part is missing.
    w.instance = QString::fromLatin1(parts.value(0));
    w.wmClass = QString::fromLatin1(parts.value(1));
    if (const auto [data, count] = words(pid); count > 0)
        w.pid = data[0];
    // Ids made on one connection share the bits outside the mask: with base 0x4000000 and mask
    // 0x1fffff, window 0x4000012 is ours. The process id also catches windows this process made on
    // another connection.
    w.own = (r.window & ~s.idMask) == s.idBase || w.pid == QCoreApplication::applicationPid();
    w.regular = isRegularType(s, type);
    // The skip-taskbar state overrules the type: even a normal window is not regular with it.
    const auto [states, stateCount] = words(state);
    for (uint32_t i = 0; i < stateCount; ++i)
        w.regular = w.regular && states[i] != s.atom(StateSkipTaskbar);
    w.desktopIdHint = desktopIdFromHint(bytes(gtkId));
    if (w.desktopIdHint.isEmpty())
        w.desktopIdHint = desktopIdFromHint(bytes(kdeFile));
    return w;
}

// May transfer up to 256 KiB, so it is called only for applications that have no icon yet.
QIcon windowIcon(const Session &s, xcb_window_t window)
{
    const PropertyReply reply = s.read(window, WmIcon, XCB_ATOM_CARDINAL, MaxIconWords);
    const auto [data, count] = words(reply);
    const QImage image = largestWmIcon(data, count);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// XCB_NONE covers both a property that is not set and one that names no window; the caller then
// turns to the input focus.
xcb_window_t activeWindow(const Session &s)
{
    const PropertyReply reply = s.read(s.root, ActiveWindow, XCB_ATOM_WINDOW, 1);
    const auto [data, count] = words(reply);
    return count > 0 ? data[0] : XCB_NONE;
}

// Without a window manager (or with nothing active): the client holding the input focus.
xcb_window_t focusedClient(const Session &s)
{
    xcb_connection_t *c = s.connection;
    std::unique_ptr<xcb_get_input_focus_reply_t, FreeReply> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus)
        return XCB_NONE;
    xcb_window_t window = focus->focus;
    // Focus may sit in a child of the client window; the client is the ancestor with a WM_CLASS.
    // Window managers keep focus on a window of their own (with an empty WM_CLASS) when no client
    // has it.
    for (int depth = 0; depth < 64; ++depth) {
        // None and pointer-root are special focus values, not windows, and reaching the root means
        // no client was found. The bound of 64 ends the walk even if windows are reparented
        // between the requests.
        if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == s.root)
            return XCB_NONE;
        const QByteArray wmClass =
            bytes(takeReply(c, s.request(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64)));
        // True when at least one byte is not NUL. A missing property compares 0 with 0 and an
        // empty "\0\0" 2 with 2, so both go on to the parent; "foo\0Bar\0" compares 2 with 8 and
        // is the client.
        if (wmClass.count('\0') != wmClass.size())
            return window;
        std::unique_ptr<xcb_query_tree_reply_t, FreeReply> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_NONE;
        window = tree->parent;
    }
    return XCB_NONE;
}

} // namespace

// A null index is replaced by a new one, so the methods can use m_entries without a check.
X11Workspace::X11Workspace(std::shared_ptr<DesktopEntryIndex> entries)
    : m_entries(entries ? std::move(entries) : std::make_shared<DesktopEntryIndex>())
{
}

X11Workspace::~X11Workspace() = default;

// Sets the session up on the first call and remembers a failure too: a first call made before the
// QGuiApplication exists leaves this object without a session for good. Callers must expect null.
X11WorkspaceSession *X11Workspace::session() const
{
    if (!m_triedSession) {
        m_triedSession = true;
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *c = x11 ? x11->connection() : nullptr;
        if (!c || xcb_connection_has_error(c))
            return nullptr;

        auto s = std::make_unique<Session>();
        s->connection = c;
        const xcb_setup_t *setup = xcb_get_setup(c);
        s->idBase = setup->resource_id_base;
        s->idMask = setup->resource_id_mask;
        char *host = nullptr;
        int display = 0;
        int screen = 0;
        // The screen number comes from $DISPLAY: ":0.1" gives 1. If the name cannot be parsed,
        // screen 0 is used.
        if (!xcb_parse_display(nullptr, &host, &display, &screen))
            screen = 0;
        std::free(host);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        // The first root is taken provisionally and replaced when the numbered screen turns up, so
        // a number beyond the last screen still leaves a valid root.
        for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
            if (i == 0 || i == screen)
                s->root = it.data->root;
        }
        // Interned even when no client uses them yet, so that later clients' properties are seen.
        xcb_intern_atom_cookie_t cookies[AtomCount];
        // All requests go out before the first reply is awaited, so the atoms together cost about
        // one round trip instead of one each.
        for (int i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(AtomNames[i])), AtomNames[i]);
        for (int i = 0; i < AtomCount; ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
            s->atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        m_session = std::move(s);
    }
    // Checked on each call because the connection can break after the set-up; an xcb connection
    // does not recover from an error.
    if (!m_session || xcb_connection_has_error(m_session->connection))
        return nullptr;
    return m_session.get();
}

// The id a window names itself is tried before its WM_CLASS, and an id without an entry still
// falls through to WM_CLASS. The same order is repeated after a rescan, which happens only on a
// miss.
std::optional<DesktopEntry> X11Workspace::entryFor(const QString &desktopIdHint,
                                                   const QString &instance,
                                                   const QString &wmClass) const
{
    const auto lookup = [&]() -> std::optional<DesktopEntry> {
        if (!desktopIdHint.isEmpty()) {
            if (auto entry = m_entries->findById(desktopIdHint))
                return entry;
        }
        return m_entries->findByWmClass(instance, wmClass);
    };
    if (auto entry = lookup())
        return entry;
    // An application installed since the last scan is found once its folder has changed.
    if (m_entries->rescanIfChanged())
        return lookup();
    return std::nullopt;
}

namespace {

// The application of a window, with the desktop entry found for it (none for our own windows).
RunningApplication describe(const WindowFacts &w, const std::optional<DesktopEntry> &entry)
{
    RunningApplication app;
    app.processId = w.pid;
    app.isRegular = w.regular;
    // Returns before the desktop entry is looked at, which is why callers skip entryFor() for our
    // own windows.
    if (w.own) {
        app.bundleIdentifier = Workspace::OwnBundleIdentifier;
        app.localizedName = QGuiApplication::applicationDisplayName();
        app.icon = QGuiApplication::windowIcon();
        return app;
    }
    // The class is preferred to the instance: "foo" and "Bar" without a desktop entry give "Bar"
    // as both identifier and name. With both empty, the identifier stays unset.
    const QString fallback = w.wmClass.isEmpty() ? w.instance : w.wmClass;
    if (entry) {
        app.bundleIdentifier = entry->id;
        app.localizedName = entry->localizedName();
        app.icon = entry->loadIcon();
    } else if (!fallback.isEmpty()) {
        app.bundleIdentifier = fallback;
    }
    if (app.localizedName.isEmpty())
        app.localizedName = fallback;
    return app;
}

} // namespace

// The focused client is tried not only when no window is active, but also when the active one
// vanished before its properties were read.
std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    Session *s = session();
    if (!s)
        return std::nullopt;
    std::optional<WindowFacts> w;
    if (const xcb_window_t active = activeWindow(*s))
        w = collectWindow(*s, requestWindow(*s, active));
    if (!w) {
        if (const xcb_window_t focused = focusedClient(*s))
            w = collectWindow(*s, requestWindow(*s, focused));
    }
    if (!w)
        return std::nullopt;
    const auto entry = w->own ? std::nullopt : entryFor(w->desktopIdHint, w->instance, w->wmClass);
    RunningApplication app = describe(*w, entry);
    if (app.icon.isNull() && !w->own)
        app.icon = windowIcon(*s, w->id);
    return app;
}

// Works in two passes: the requests for all windows are sent first, then the replies are taken in
// the same order. The result follows the order of the window manager's list and is empty without
// one.
QList<RunningApplication> X11Workspace::runningApplications() const
{
    Session *s = session();
    if (!s)
        return {};
    const PropertyReply list = s->read(s->root, ClientList, XCB_ATOM_WINDOW, MaxClientWindows);
    const auto [windows, count] = words(list);
    QList<WindowRequest> requests;
    requests.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        requests << requestWindow(*s, windows[i]);

    QList<RunningApplication> apps;
    QList<WindowFacts> firstWindows;
    QHash<QString, qsizetype> groups;
    for (const WindowRequest &request : requests) {
        const std::optional<WindowFacts> w = collectWindow(*s, request);
        if (!w)
            continue;
        const auto entry =
            w->own ? std::nullopt : entryFor(w->desktopIdHint, w->instance, w->wmClass);
        RunningApplication app = describe(*w, entry);
        // Two windows of one process share a key, while two processes of the same program stay
        // separate applications. Windows with neither identifier nor process id all get the key
        // "\n0" and so count as one application.
        const QString key =
            app.bundleIdentifier.value_or(QString()) + u'\n' + QString::number(app.processId);
        if (const auto it = groups.constFind(key); it != groups.cend()) {
            // One regular window is enough, even if a dialog of the application was listed first.
            // Name and icon stay those of the first window.
            apps[*it].isRegular = apps[*it].isRegular || app.isRegular;
            continue;
        }
        // The size before appending is the index the new application will get. firstWindows grows
        // in step with apps, so one index serves both.
        groups.insert(key, apps.size());
        apps << std::move(app);
        firstWindows << *w;
    }
    // Left until the grouping is done, so that an icon is read at most once per application and
    // not for each window.
    for (qsizetype i = 0; i < apps.size(); ++i) {
        if (apps[i].icon.isNull() && !firstWindows[i].own)
            apps[i].icon = windowIcon(*s, firstWindows[i].id);
    }
    return apps;
}

// Rescans only after a miss and only if the folders have changed, so known identifiers are
// answered from the index as it stands.
std::optional<QString> X11Workspace::applicationPath(const QString &bundleIdentifier) const
{
    auto entry = m_entries->findById(bundleIdentifier);
    if (!entry && m_entries->rescanIfChanged())
        entry = m_entries->findById(bundleIdentifier);
    if (!entry)
        return std::nullopt;
    return entry->path;
}

// Finds the entry as applicationPath() does; an identifier without one gives a null icon.
QIcon X11Workspace::iconForApplication(const QString &bundleIdentifier) const
{
    auto entry = m_entries->findById(bundleIdentifier);
    if (!entry && m_entries->rescanIfChanged())
        entry = m_entries->findById(bundleIdentifier);
    return entry ? entry->loadIcon() : QIcon();
}

} // namespace sw
