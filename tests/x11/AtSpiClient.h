#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace sw::test {

// One element of the accessibility tree as a screen reader reads it over AT-SPI. Roles and
// states are AT-SPI's names ("list item", "push button"; "focused", "selected", "checked",
// "pressed", "focusable", "showing").
struct AtSpiNode
{
    QString role;
    QString name;
    QString description;
    QStringList states;
    // The Value interface's current value, the Text interface's text: absent without them.
    std::optional<double> value;
    std::optional<QString> text;
    QStringList actions;
    QVariantMap attributes;
    int index = -1; // in the parent
    int childCount = 0;
    // Child indexes from the application; empty for an event's source.
    QList<int> path;
    // Only as deep as the tree was read.
    QList<AtSpiNode> children;
    // For an event's source.
    QString parentRole;
    QString parentName;

    bool has(const QString &state) const { return states.contains(state); }
    // This node or the first descendant, depth first, that matches; null when none does.
    const AtSpiNode *find(const std::function<bool(const AtSpiNode &)> &match) const;
    QList<const AtSpiNode *> findAll(const std::function<bool(const AtSpiNode &)> &match) const;
    // `role "name" [states]`, and the tree below it indented, for failure messages.
    QString toString(int depth = 0) const;

    static AtSpiNode fromJson(const QJsonObject &json);
};

// An event as a screen reader receives it, with its source read at that moment.
struct AtSpiEvent
{
    // "focus:", "object:state-changed:focused", "object:property-change:accessible-name", ...
    QString type;
    int detail1 = 0;
    int detail2 = 0;
    // The event's string data, if any (a window's title on window:activate, an announcement).
    QString data;
    qint64 pid = 0;
    AtSpiNode source;

    QString toString() const;
};

// A screen reader's client for the X11 tests (tests/helpers/atspi_client.py under the system
// Python with gi's Atspi), as a process of its own: an AT-SPI client on the GUI thread of a
// program that answers the same bus would wait on itself. It reads an application's tree by
// process id (this test's own, QCoreApplication::applicationPid(), for the program in process),
// runs actions, and records the events Orca listens to from its start: focus, state changes,
// active descendants, name, description and value changes, children and selection changes,
// text changes, announcements, window activation.
//
// Every call waits for the client's answer while running this thread's event loop, so the
// program in this process answers meanwhile. Start the buses first (AtSpiBus). Calls that fail
// return nothing and leave the reason in error(). Main thread only.
class AtSpiClient
{
public:
    using NodeMatch = std::function<bool(const AtSpiNode &)>;
    using EventMatch = std::function<bool(const AtSpiEvent &)>;

    AtSpiClient() = default;
    ~AtSpiClient();
    AtSpiClient(const AtSpiClient &) = delete;
    AtSpiClient &operator=(const AtSpiClient &) = delete;

    // Starts the client with the buses of `environment` (AtSpiBus::environment()) and waits
    // until its listeners are registered.
    bool start(const QProcessEnvironment &environment);
    QString error() const { return m_error; }

    // Whether the application with this process id is on the accessibility bus, within the wait.
    bool waitForApplication(qint64 pid, int timeoutMs);
    // The application's tree, `depth` levels deep with at most `maxChildren` children a node.
    std::optional<AtSpiNode> tree(qint64 pid, int depth = 64, int maxChildren = 400);
    // The tree read again and again until a node matches, within the wait; that node.
    std::optional<AtSpiNode> waitForNode(qint64 pid, const NodeMatch &match, int timeoutMs);
    // One node by its path (read alone, without children).
    std::optional<AtSpiNode> node(qint64 pid, const QList<int> &path);
    // Runs the node's action with that name ("Press", "Toggle", "SetFocus", ...).
    bool doAction(qint64 pid, const QList<int> &path, const QString &action);

    // Drops the events recorded so far: what comes next is what a step caused.
    void clearEvents();
    // The events recorded since the last clear (or start), oldest first.
    QList<AtSpiEvent> events();
    // The first recorded event since the last clear that matches, waiting for it within the
    // wait; the events stay recorded.
    std::optional<AtSpiEvent> waitForEvent(const EventMatch &match, int timeoutMs);
    // The recorded events, one a line, for failure messages.
    QString eventLog();

private:
    std::optional<QJsonObject> request(const QJsonObject &request);
    bool waitForLine(int timeoutMs);
    void collectEvents();

    QProcess m_process;
    QList<AtSpiEvent> m_events;
    QString m_error;
};

} // namespace sw::test
