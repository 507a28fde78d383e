#pragma once

#include "platform/PasswordFieldProbe.h"
#include "platform/x11/X11WindowPing.h"

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace sw {

// Password fields through the accessibility bus (AT-SPI over D-Bus). Asked about the field with
// the keys, it first pings the active window (X11WindowPing): once the program answers, it has
// handled the keys typed before, so its focus events tell of the field those keys went to, not
// of one it had before a click or a Tab still waiting in its queue. It follows
// "object:state-changed:focused" events, gained or lost: a GTK program loses the focus to the
// keyboard grab that holds keys during an expansion, and then tells no object is focused, but
// the event names the one that was. Then it finds the program's connections on the bus (the
// bus's process id of each equals the window's _NET_WM_PID) and asks the object of the
// program's newest focus event for its role; the answer comes after any event the program sent
// before it, so a newer focus is asked in turn. A program that never told of a focus (its bridge
// learnt late that anyone listens, or it focused before we listened) has its tree of shown
// objects searched for the focused one. "password text" is a password field. A program with no
// connection on the bus exposes no field: an ordinary one, as without a bus at all. Nothing
// found, an error, or no answer within AnswerTimeout: Unknown. Main thread only.
class AtSpiPasswordFieldProbe : public QObject, public PasswordFieldProbe
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds AnswerTimeout{5000};
    // Objects one search looks at, at most: a window of a few hundred widgets.
    static constexpr int MaxSearched = 1000;
    // Connections whose last focus event is remembered.
    static constexpr qsizetype MaxRemembered = 256;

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
    struct Object
    {
        QString service;
        QString path;
        bool operator==(const Object &) const = default;
    };
    struct Question
    {
        quint64 serial = 0;
        QPointer<QObject> context;
        std::function<void(FieldKind)> answer;
        // The active window's process; 0 when it tells none.
        quint32 pid = 0;
        // The program's connections on the bus.
        QStringList services;
        int checks = 0;
    };
    struct Search;

    void connectTo(const QString &address);
    bool isCurrent(quint64 serial) const { return m_question && m_question->serial == serial; }
    // Finds the program's connections, then checks or searches.
    void findProgram(quint64 serial);
    // Asks `object` its role and answers by it, unless the program told of a newer focus
    // meanwhile (that one is asked then).
    void confirm(quint64 serial, const Object &object);
    // The object of the newest focus event among `services` (any, when empty).
    std::optional<Object> lastFocus(const QStringList &services) const;
    void search(quint64 serial);
    void visit(quint64 serial, const std::shared_ptr<Search> &search, const Object &object);
    void searchStep(quint64 serial, const std::shared_ptr<Search> &search);
    // Asks the bus for the process of each connection not known yet, then runs `then`.
    void lookUpPids(const QStringList &services, std::function<void()> then);
    void call(const Object &object, const QString &method,
              std::function<void(const QDBusMessage &)> done);
    void finish(quint64 serial, FieldKind kind);

    QString m_connectionName;
    // Still finding out whether there is an accessibility bus; the question asked meanwhile.
    bool m_starting = false;
    std::optional<std::pair<QPointer<QObject>, std::function<void(FieldKind)>>> m_beforeStart;
    bool m_connected = false;
    X11WindowPing m_ping;
    // The object of each connection's newest focus event, with the event's number.
    QHash<QString, std::pair<quint64, QString>> m_lastFocus;
    quint64 m_focusEvents = 0;
    // The process of each connection on the accessibility bus, once the bus told it (0: none).
    QHash<QString, quint32> m_pids;
    std::optional<Question> m_question;
    quint64 m_serial = 0;
};

} // namespace sw
