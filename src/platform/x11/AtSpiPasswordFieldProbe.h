#pragma once

#include "platform/PasswordFieldProbe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace sw {

// Password fields through the accessibility bus (AT-SPI over D-Bus): it follows which object
// has the focus (the registry's "object:state-changed:focused" events, which carry no text) and,
// when asked, asks that object for its role: "password text" is a password field. Applications
// tell only while the bus runs and their toolkit exposes its widgets (GTK does; Qt when
// accessibility is on). Without a bus, or without an answer within AnswerTimeout, a field counts
// as an ordinary one. Main thread only.
class AtSpiPasswordFieldProbe : public QObject, public PasswordFieldProbe
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds AnswerTimeout{150};

    explicit AtSpiPasswordFieldProbe(QObject *parent = nullptr);
    ~AtSpiPasswordFieldProbe() override;

    // Looks for the accessibility bus on the session bus and starts following the focus; without
    // either bus it stays unconnected. Returns at once.
    void start();
    bool isConnected() const { return m_connected; }
    void askFocusedField(QObject *context, std::function<void(bool)> answer) override;

private Q_SLOTS:
    // QtDBus delivers signals of any signature only to a slot named by string.
    void handleStateChanged(const QDBusMessage &message);

private:
    void connectTo(const QString &address);

    QString m_connectionName;
    bool m_connected = false;
    struct Focused
    {
        QString service;
        QString path;
    };
    std::optional<Focused> m_focused;
};

} // namespace sw
