/*
 * Answers whether the field holding the keyboard focus is a password field, using asynchronous
 * calls on the accessibility bus. start() fetches that bus's address and connectTo() subscribes to
 * focus events, which handleStateChanged() keeps in m_lastFocus. A question then goes from
 * askFocusedField() through a window ping to findProgram(), which matches bus connections to the
 * window's process. From there confirm() asks a known object its role, or search() walks the
 * object tree first, and finish() delivers the answer. The steps share m_question; replies are
 * checked against its serial, so one that comes late cannot act on a newer question.
 */
#include "platform/x11/AtSpiPasswordFieldProbe.h"

#include "platform/Log.h"
#include "platform/x11/Xcb.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace sw {
namespace {

const QString A11yBusService = QStringLiteral("org.a11y.Bus");
const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString RegistryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString FocusedEvent = QStringLiteral("object:state-changed:focused");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// AT-SPI's role number of a password field, and the state bits looked at.
constexpr uint PasswordTextRole = 40;
constexpr int FocusedState = 12;
constexpr int ShowingState = 25;

struct AtSpiFocusWindow
{
    xcb_window_t window = XCB_WINDOW_NONE;
    quint32 pid = 0;
};

// The active window and the process it tells (_NET_WM_PID); none without a display or an active
// window, no process without the property.
AtSpiFocusWindow atSpiFocusWindow()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto cardinal = [c](xcb_window_t window, xcb_atom_t property,
                              xcb_atom_t type) -> std::optional<quint32> {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
        // An absent property comes back with type None, so the type check catches it too. Format
        // and length are checked before the value is read as one 32-bit number.
        if (!reply || reply->type != type || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    };
    const std::optional<quint32> window =
        cardinal(root, internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return {};
    // A missing process id becomes 0, which sends findProgram() to the newest focus of any
    // program.
    return {*window,
            cardinal(*window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL).value_or(0)};
}

// The states are a bit set in 32-bit words, lowest first: state 25 is bit 25 of word 0, and a
// state 40 would be bit 8 of word 1. A list too short for the state counts as not set.
bool hasAtSpiState(const QList<uint> &states, int state)
{
    return states.size() > state / 32 && (states.at(state / 32) >> (state % 32)) & 1u;
}

// Reads the state words out of a GetState reply. An error or an empty reply gives an empty list,
// in which hasAtSpiState() finds no state set.
QList<uint> atSpiStates(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = reply.arguments().constFirst();
    // An argument that QtDBus has already turned into a list needs no unpacking; otherwise the
    // array is read word by word below.
    if (!value.canConvert<QDBusArgument>())
        return value.value<QList<uint>>();
    const QDBusArgument argument = value.value<QDBusArgument>();
    QList<uint> states;
    argument.beginArray();
    while (!argument.atEnd()) {
        uint word = 0;
        argument >> word;
        states.append(word);
    }
    argument.endArray();
    return states;
}

} // namespace

// A walk over a program's shown objects, level by level, until one is focused.
struct AtSpiPasswordFieldProbe::Search
{
    // `asked` counts objects over the whole walk, against MaxSearched; `pending` counts replies
    // still due, and the walk is over when it falls to 0.
    int asked = 0;
    int pending = 0;
    bool found = false;
};

// QtDBus finds connections by name across the process, so the random part keeps two probes from
// sharing, and closing, one connection.
AtSpiPasswordFieldProbe::AtSpiPasswordFieldProbe(QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("stashwell-a11y-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

AtSpiPasswordFieldProbe::~AtSpiPasswordFieldProbe()
{
    if (m_connected)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

// Leaves m_starting set until the bus address has come or failed, so that questions wait instead
// of being told there is no bus. Without a session bus it is never set, and questions are answered
// as ordinary at once.
void AtSpiPasswordFieldProbe::start()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        logLine(QStringLiteral("[AtSpiPasswordFieldProbe] No session bus: password fields "
                               "cannot be recognised"));
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(A11yBusService, QStringLiteral("/org/a11y/bus"),
                                       A11yBusService, QStringLiteral("GetAddress"));
    m_starting = true;
    auto *watcher = new QDBusPendingCallWatcher(session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        if (reply.isError() || reply.value().isEmpty())
            logLine(QStringLiteral("[AtSpiPasswordFieldProbe] No accessibility bus: password "
                                   "fields cannot be recognised"));
        else
            connectTo(reply.value());
        // Cleared before the waiting question is asked again, or askFocusedField() would only
        // store it once more. connectTo() has run by now, so m_connected is settled.
        m_starting = false;
        // A question asked meanwhile gets the answer it would have got now.
        if (auto question = std::exchange(m_beforeStart, std::nullopt); question && question->first)
            askFocusedField(question->first, std::move(question->second));
    });
}

void AtSpiPasswordFieldProbe::connectTo(const QString &address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        logLine(QStringLiteral("[AtSpiPasswordFieldProbe] Cannot reach the accessibility bus"));
        // QtDBus keeps even a failed connection under its name until it is told to drop it; the
        // destructor does so only when m_connected is set.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    m_connected = true;
    // The empty service and path match every sender and object, since the programs are not known
    // beforehand.
    bus.connect(QString(), QString(), ObjectEvents, QStringLiteral("StateChanged"), this,
                SLOT(handleStateChanged(QDBusMessage)));
    // Applications send focus events only while someone has asked for them.
    QDBusMessage request = QDBusMessage::createMethodCall(
        RegistryService, RegistryPath, RegistryService, QStringLiteral("RegisterEvent"));
    request << FocusedEvent << QStringList() << QString();
    bus.asyncCall(request);
}

// Keeps one entry for each connection, keyed by the sender's name, with a rising number that
// serves as its age. The first argument names the state; whether it was set or cleared is not
// read.
void AtSpiPasswordFieldProbe::handleStateChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused"))
        return;
    // Gaining or losing it alike: a program that loses the focus to our own keyboard grab tells
    // which object had it.
    m_lastFocus.insert(message.service(), {++m_focusEvents, message.path()});
    if (m_lastFocus.size() > MaxRemembered) {
        // Programs long gone, or quiet for long: the oldest half goes.
        QList<quint64> numbers;
        for (const auto &focus : std::as_const(m_lastFocus))
            numbers.append(focus.first);
        // The numbers are all different, so the cut is exact: of 257 entries the median is at
        // index 128, the 128 older ones go and 129 stay.
        std::nth_element(numbers.begin(), numbers.begin() + numbers.size() / 2, numbers.end());
        const quint64 median = numbers.at(numbers.size() / 2);
        m_lastFocus.removeIf([median](const auto &focus) { return focus.value().first < median; });
    }
}

std::optional<AtSpiPasswordFieldProbe::Object>
AtSpiPasswordFieldProbe::lastFocus(const QStringList &services) const
{
    std::optional<Object> latest;
    // Events are numbered from 1, so 0 is below any entry and the first match is taken.
    quint64 number = 0;
    for (auto it = m_lastFocus.cbegin(); it != m_lastFocus.cend(); ++it) {
        if ((services.isEmpty() || services.contains(it.key())) && it->first > number) {
            number = it->first;
            latest = Object{it.key(), it->second};
        }
    }
    return latest;
}

// Without a bus the answer runs before this returns, so a caller must be ready for it at once.
// Otherwise it comes later through finish(), at the latest when the timer fires.
void AtSpiPasswordFieldProbe::askFocusedField(QObject *context,
                                              std::function<void(FieldKind)> answer)
{
    if (m_starting) {
        m_beforeStart.emplace(context, std::move(answer));
        return;
    }
    if (!m_connected) {
        answer(FieldKind::Ordinary);
        return;
    }
    // One question at a time: the one before has waited long enough.
    if (m_question)
        finish(m_question->serial, FieldKind::Unknown);
    const quint64 serial = ++m_serial;
    const AtSpiFocusWindow active = atSpiFocusWindow();
    m_question = Question{serial, context, std::move(answer), active.pid, {}, 0};
    // The timer is not cancelled when the answer comes earlier; finish() then sees a serial that
    // is no longer current and does nothing.
    QTimer::singleShot(AnswerTimeout, this, [this, serial] { finish(serial, FieldKind::Unknown); });
    // The ping's result is ignored: even a window that did not answer may have an earlier focus
    // event to go by. m_question is set before this, because the callback depends on it.
    m_ping.ping(active.window, this, [this, serial](bool) {
        if (isCurrent(serial))
            findProgram(serial);
    });
}

// Must run only while `serial` is current, as m_question is used without a check.
void AtSpiPasswordFieldProbe::findProgram(quint64 serial)
{
    if (m_question->pid == 0) {
        // Nothing tells whose the window is: the last focus seen stands.
        if (const std::optional<Object> focus = lastFocus({}))
            confirm(serial, *focus);
        else
            finish(serial, FieldKind::Ordinary);
        return;
    }
    QDBusConnection bus(m_connectionName);
    const QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusService,
                                                             QStringLiteral("ListNames"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, serial](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (!isCurrent(serial))
                    return;
                if (reply.isError()) {
                    finish(serial, FieldKind::Unknown);
                    return;
                }
                QStringList names;
                for (const QString &name : reply.value()) {
                    // Unique names start with a colon. Well-known names are aliases of the same
                    // connections and would only list them twice.
                    if (name.startsWith(u':'))
                        names.append(name);
                }
                lookUpPids(names, [this, serial, names] {
                    if (!isCurrent(serial))
                        return;
                    for (const QString &name : names) {
                        // A process the bus could not tell is stored as 0 and cannot match, since
                        // a pid of 0 was dealt with above.
                        if (m_pids.value(name) == m_question->pid)
                            m_question->services.append(name);
                    }
                    // Not on the bus: it exposes no field (a terminal, Qt without accessibility).
                    if (m_question->services.isEmpty())
                        finish(serial, FieldKind::Ordinary);
                    else if (const std::optional<Object> focus = lastFocus(m_question->services))
                        confirm(serial, *focus);
                    else
                        search(serial);
                });
            });
}

// Asks one object its role and starts over when the newest focus has moved to another. At most
// four objects are asked for one question; a fifth call ends it as Unknown.
void AtSpiPasswordFieldProbe::confirm(quint64 serial, const Object &object)
{
    // Each time the focus moved meanwhile; a program whose focus keeps moving tells nothing.
    if (++m_question->checks > 4) {
        finish(serial, FieldKind::Unknown);
        return;
    }
    call(object, QStringLiteral("GetRole"), [this, serial, object](const QDBusMessage &reply) {
        if (!isCurrent(serial))
            return;
        // A focus event the program sent before it answered has come in before the answer.
        const std::optional<Object> focus = lastFocus(m_question->services);
        // After a search there may be no focus event at all; then the object found by the walk
        // stands.
        if (focus && *focus != object) {
            confirm(serial, *focus);
            return;
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            finish(serial, FieldKind::Unknown);
            return;
        }
        finish(serial, reply.arguments().constFirst().toUInt() == PasswordTextRole
                           ? FieldKind::Password
                           : FieldKind::Ordinary);
    });
}

// One walk covers all the program's connections, so they share the MaxSearched limit. The
// callbacks hold the walk alive until the last reply.
void AtSpiPasswordFieldProbe::search(quint64 serial)
{
    auto walk = std::make_shared<Search>();
    for (const QString &service : std::as_const(m_question->services))
        visit(serial, walk, Object{service, RootPath});
}

// Asks for an object's state, then for its children, and visits each of those in the same way.
// Past the limit it returns without touching `pending`, so the caller's searchStep() can still end
// the walk.
void AtSpiPasswordFieldProbe::visit(quint64 serial, const std::shared_ptr<Search> &walk,
                                    const Object &object)
{
    if (walk->asked >= MaxSearched)
        return;
    ++walk->asked;
    ++walk->pending;
    call(object, QStringLiteral("GetState"), [this, serial, walk, object](const QDBusMessage &r) {
        --walk->pending;
        if (walk->found || !isCurrent(serial))
            return;
        const QList<uint> states = atSpiStates(r);
        // Setting `found` makes the replies still on their way drop out, so confirm() is started
        // by one object only.
        if (hasAtSpiState(states, FocusedState)) {
            walk->found = true;
            confirm(serial, object);
            return;
        }
        // What is not shown holds no focus; the program's own object shows nothing itself.
        if (object.path == RootPath || hasAtSpiState(states, ShowingState)) {
            // Counted before the searchStep() below, which would otherwise see 0 and end the walk
            // while the children are still due.
            ++walk->pending;
            call(object, QStringLiteral("GetChildren"),
                 [this, serial, walk, object](const QDBusMessage &children) {
                     --walk->pending;
                     if (walk->found || !isCurrent(serial))
                         return;
                     if (children.type() == QDBusMessage::ReplyMessage &&
                         !children.arguments().isEmpty()) {
                         // The reply is an array of structures, each a connection name and an
                         // object path.
                         const QDBusArgument list =
                             children.arguments().constFirst().value<QDBusArgument>();
                         list.beginArray();
                         while (!list.atEnd()) {
                             QString service;
                             QDBusObjectPath path;
                             list.beginStructure();
                             list >> service >> path;
                             list.endStructure();
                             // Children live in the program's own connection.
                             visit(
                                 serial, walk,
                                 Object{service.isEmpty() ? object.service : service, path.path()});
                         }
                         list.endArray();
                     }
                     // Runs after the loop, when the visits have added their own pending replies.
                     // With no children, or an error, nothing was added and this may be the end of
                     // the walk.
                     searchStep(serial, walk);
                 });
        }
        searchStep(serial, walk);
    });
}

// Ends the question as Unknown once no reply is due and nothing was focused. For a root with two
// children `pending` goes 1, 0, 1 for the children list, 0, then 2, and is tested only after each
// step has added its own.
void AtSpiPasswordFieldProbe::searchStep(quint64 serial, const std::shared_ptr<Search> &walk)
{
    if (walk->pending == 0 && !walk->found && isCurrent(serial))
        finish(serial, FieldKind::Unknown);
}

void AtSpiPasswordFieldProbe::lookUpPids(const QStringList &services, std::function<void()> then)
{
    // Starts at 1 for the loop itself, so an early reply cannot run `then` before all calls are
    // out. With two unknown connections it rises to 3, the last line takes it to 2, and the
    // replies bring it to 0. With none unknown, `then` runs before this returns.
    auto unknown = std::make_shared<int>(1);
    const auto done = [unknown, then = std::move(then)] {
        if (--*unknown == 0)
            then();
    };
    QDBusConnection bus(m_connectionName);
    for (const QString &service : services) {
        if (m_pids.contains(service))
            continue;
        ++*unknown;
        QDBusMessage call = QDBusMessage::createMethodCall(
            BusService, BusPath, BusService, QStringLiteral("GetConnectionUnixProcessID"));
        call << service;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        // No serial is checked here: the process id is worth keeping even if the question has
        // ended, and `then` checks for itself.
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, service, done](QDBusPendingCallWatcher *w) {
                    w->deleteLater();
                    const QDBusPendingReply<uint> reply = *w;
                    // Unique names are never given out again: an answer holds for good.
                    m_pids.insert(service, reply.isError() ? 0 : reply.value());
                    done();
                });
    }
    done();
}

// `done` also runs on an error or timeout, with an error message as the reply, so callers must
// look at its type. The watcher belongs to the probe, so nothing runs once the probe is gone.
void AtSpiPasswordFieldProbe::call(const Object &object, const QString &method,
                                   std::function<void(const QDBusMessage &)> done)
{
    QDBusConnection bus(m_connectionName);
    const QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, AccessibleInterface, method);
    auto *watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(message, int(AnswerTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                done(w->reply());
            });
}

void AtSpiPasswordFieldProbe::finish(quint64 serial, FieldKind kind)
{
    if (!isCurrent(serial))
        return;
    // The question is taken out before its answer runs, so the answer may ask a new one without it
    // being cleared here. If the context object has been destroyed, the answer is dropped.
    const Question question = std::move(*m_question);
    m_question.reset();
    if (question.context)
        question.answer(kind);
}

} // namespace sw
