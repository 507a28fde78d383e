#pragma once

#include "platform/PasswordFieldProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace sw {

// Password fields through the accessibility bus (AT-SPI over D-Bus): it follows which object
// has the focus (the registry's "object:state-changed:focused" events, which carry no text) and,
// when asked, asks that object for its role: "password text" is a password field. Applications
// tell only while the bus runs and their toolkit exposes its widgets (GTK does; Qt when
// accessibility is on). Without a bus every field counts as an ordinary one.
// The focus is taken for the active window's only when both belong to one process (_NET_WM_PID
// and the bus's process id of the sender): a busy program's focus event may come after the
// question. Then the answer waits for it, unless that process is not on the bus at all (it
// exposes no field: an ordinary one). A field that tells nothing within AnswerTimeout is Unknown.
// Main thread only.
class AtSpiPasswordFieldProbe : public QObject, public PasswordFieldProbe
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds AnswerTimeout{5000};

    explicit AtSpiPasswordFieldProbe(QObject *parent = nullptr);
    ~AtSpiPasswordFieldProbe() override;

    // Looks for the accessibility bus on the session bus and starts following the focus; without
    // either bus it stays unconnected. Returns at once.
    void start();
    bool isConnected() const { return m_connected; }
    void askFocusedField(QObject *context, std::function<void(FieldKind)> answer) override;

private Q_SLOTS:
    // QtDBus delivers signals of any signature only to a slot named by string.
    void handleStateChanged(const QDBusMessage &message);

private:
    struct Focused
    {
        QString service;
        QString path;
    };
    struct Question
    {
        quint32 pid = 0;
        QPointer<QObject> context;
        std::function<void(FieldKind)> answer;
    };

    void connectTo(const QString &address);
    void askRole(const Focused &focused, const Question &question);
    // Answers the waiting question once the focus is known to be its program's.
    void answerWhenFocusKnown();
    // Asks the bus for the process of a connection not known yet, then runs `then`; false when
    // nothing is asked.
    bool lookUpPid(const QString &service, std::function<void()> then = {});
    // Answers Ordinary when no connection on the bus is the waiting question's process.
    void checkProgramIsOnTheBus(quint64 serial);
    void finishWaiting(FieldKind kind);

    QString m_connectionName;
    bool m_connected = false;
    std::optional<Focused> m_focused;
    // The process of each connection on the accessibility bus, once the bus told it.
    QHash<QString, quint32> m_pids;
    std::optional<Question> m_waiting;
    quint64 m_waitSerial = 0;
};

} // namespace sw
