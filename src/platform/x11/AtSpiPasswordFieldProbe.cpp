#include "platform/x11/AtSpiPasswordFieldProbe.h"

#include "platform/Log.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QUuid>

namespace sw {
namespace {

const QString A11yBusService = QStringLiteral("org.a11y.Bus");
const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString RegistryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString FocusedEvent = QStringLiteral("object:state-changed:focused");
// AT-SPI's role number of a password field.
constexpr uint PasswordTextRole = 40;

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
    if (args.at(1).toInt() == 1)
        m_focused = Focused{message.service(), message.path()};
    else if (m_focused && m_focused->service == message.service() &&
             m_focused->path == message.path())
        m_focused.reset();
}

void AtSpiPasswordFieldProbe::askFocusedField(QObject *context, std::function<void(bool)> answer)
{
    if (!m_connected || !m_focused) {
        answer(false);
        return;
    }
    QDBusConnection bus(m_connectionName);
    const QDBusMessage call = QDBusMessage::createMethodCall(
        m_focused->service, m_focused->path, AccessibleInterface, QStringLiteral("GetRole"));
    auto *watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, int(AnswerTimeout.count())), this);
    QPointer<QObject> receiver(context);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [receiver, answer = std::move(answer)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (receiver)
                    answer(!reply.isError() && reply.value() == PasswordTextRole);
            });
}

} // namespace sw
