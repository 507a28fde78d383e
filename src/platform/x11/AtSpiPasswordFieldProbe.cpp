#include "platform/x11/AtSpiPasswordFieldProbe.h"

#include "platform/Log.h"
#include "platform/x11/Xcb.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace sw {
namespace {

const QString A11yBusService = QStringLiteral("org.a11y.Bus");
const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString RegistryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString FocusedEvent = QStringLiteral("object:state-changed:focused");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// AT-SPI's role number of a password field.
constexpr uint PasswordTextRole = 40;

// The process of the active window as it tells it; none without a display, an active window or
// its _NET_WM_PID.
std::optional<quint32> activeWindowPid()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto cardinal = [c](xcb_window_t window, xcb_atom_t property,
                              xcb_atom_t type) -> std::optional<quint32> {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr));
        if (!reply || reply->type != type || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    };
    const std::optional<quint32> window =
        cardinal(root, internAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    const std::optional<quint32> pid =
        cardinal(*window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return pid && *pid != 0 ? pid : std::nullopt;
}

} // namespace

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
    auto *watcher = new QDBusPendingCallWatcher(session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QString> reply = *w;
        if (reply.isError() || reply.value().isEmpty()) {
            logLine(QStringLiteral("[AtSpiPasswordFieldProbe] No accessibility bus: password "
                                   "fields cannot be recognised"));
            return;
        }
        connectTo(reply.value());
    });
}

void AtSpiPasswordFieldProbe::connectTo(const QString &address)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!bus.isConnected()) {
        logLine(QStringLiteral("[AtSpiPasswordFieldProbe] Cannot reach the accessibility bus"));
        QDBusConnection::disconnectFromBus(m_connectionName);
        return;
    }
    m_connected = true;
    bus.connect(QString(), QString(), ObjectEvents, QStringLiteral("StateChanged"), this,
                SLOT(handleStateChanged(QDBusMessage)));
    // Applications send focus events only while someone has asked for them.
    QDBusMessage request = QDBusMessage::createMethodCall(
        RegistryService, RegistryPath, RegistryService, QStringLiteral("RegisterEvent"));
    request << FocusedEvent << QStringList() << QString();
    bus.asyncCall(request);
}

void AtSpiPasswordFieldProbe::handleStateChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused"))
        return;
    if (args.at(1).toInt() == 1) {
        m_focused = Focused{message.service(), message.path()};
        if (!lookUpPid(message.service()))
            answerWhenFocusKnown();
    } else if (m_focused && m_focused->service == message.service() &&
               m_focused->path == message.path()) {
        m_focused.reset();
    }
}

void AtSpiPasswordFieldProbe::askFocusedField(QObject *context,
                                              std::function<void(FieldKind)> answer)
{
    if (!m_connected) {
        answer(FieldKind::Ordinary);
        return;
    }
    const std::optional<quint32> pid = activeWindowPid();
    if (!pid) {
        // Nothing to tell whose the focus is: the last one seen stands.
        if (m_focused)
            askRole(*m_focused, Question{0, context, std::move(answer)});
        else
            answer(FieldKind::Ordinary);
        return;
    }
    // One question at a time: the one before has waited long enough.
    finishWaiting(FieldKind::Unknown);
    m_waiting = Question{*pid, context, std::move(answer)};
    const quint64 serial = ++m_waitSerial;
    QTimer::singleShot(AnswerTimeout, this, [this, serial] {
        if (serial == m_waitSerial)
            finishWaiting(FieldKind::Unknown);
    });
    answerWhenFocusKnown();
    if (m_waiting)
        checkProgramIsOnTheBus(serial);
}

void AtSpiPasswordFieldProbe::answerWhenFocusKnown()
{
    if (!m_waiting || !m_focused)
        return;
    const auto pid = m_pids.constFind(m_focused->service);
    if (pid == m_pids.cend() || *pid != m_waiting->pid)
        return;
    const Question question = std::move(*m_waiting);
    m_waiting.reset();
    askRole(*m_focused, question);
}

void AtSpiPasswordFieldProbe::askRole(const Focused &focused, const Question &question)
{
    QDBusConnection bus(m_connectionName);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        focused.service, focused.path, AccessibleInterface, QStringLiteral("GetRole"));
    auto *watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, int(AnswerTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [question](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (!question.context)
                    return;
                if (reply.isError())
                    question.answer(FieldKind::Unknown);
                else
                    question.answer(reply.value() == PasswordTextRole ? FieldKind::Password
                                                                      : FieldKind::Ordinary);
            });
}

bool AtSpiPasswordFieldProbe::lookUpPid(const QString &service, std::function<void()> then)
{
    if (m_pids.contains(service) || !service.startsWith(u':'))
        return false;
    QDBusConnection bus(m_connectionName);
    QDBusMessage call = QDBusMessage::createMethodCall(
        BusService, BusPath, BusService, QStringLiteral("GetConnectionUnixProcessID"));
    call << service;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, service, then = std::move(then)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                // Unique names are never given out again: an answer holds for good.
                m_pids.insert(service, reply.isError() ? 0 : reply.value());
                answerWhenFocusKnown();
                if (then)
                    then();
            });
    return true;
}

void AtSpiPasswordFieldProbe::checkProgramIsOnTheBus(quint64 serial)
{
    QDBusConnection bus(m_connectionName);
    const QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusService,
                                                             QStringLiteral("ListNames"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, serial](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QStringList> reply = *w;
                if (serial != m_waitSerial || !m_waiting || reply.isError())
                    return;
                // The verdict once the process of every connection is known.
                auto unknown = std::make_shared<int>(1);
                const auto decide = [this, serial, unknown] {
                    if (--*unknown > 0 || serial != m_waitSerial || !m_waiting)
                        return;
                    for (const quint32 pid : std::as_const(m_pids)) {
                        if (pid == m_waiting->pid)
                            return; // it exposes its fields: its focus event is on its way
                    }
                    finishWaiting(FieldKind::Ordinary);
                };
                for (const QString &name : reply.value()) {
                    if (lookUpPid(name, decide))
                        ++*unknown;
                }
                decide();
            });
}

void AtSpiPasswordFieldProbe::finishWaiting(FieldKind kind)
{
    if (!m_waiting)
        return;
    const Question question = std::move(*m_waiting);
    m_waiting.reset();
    ++m_waitSerial;
    if (question.context)
        question.answer(kind);
}

} // namespace sw
