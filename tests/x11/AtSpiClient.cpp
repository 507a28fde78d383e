/*
 * Drives a helper Python process over its standard input and output, a line of JSON each way, and
 * turns the replies into nodes and events. Commands go through request(), which writes a line,
 * waits for the answer in an event loop and checks its "ok". The waiting calls repeat their
 * question with 50 ms pauses until something matches or the time runs out. Events gather in
 * m_events each time collectEvents() fetches them and stay until clearEvents(). start() has to
 * succeed first, because request() refuses to write to a process that is not running.
 */
#include "x11/AtSpiClient.h"

#include "x11/WaitTimes.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

namespace sw::test {

namespace {

// A request's answer may need the program to walk a large tree on a busy machine.
constexpr int AnswerMs = WaitMs * 2;

// Quotation marks inside the text are not escaped: the result is for people to read, not to be
// parsed again.
QString inQuotes(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

// Tests a node before its children, so a parent wins over a matching descendant. The pointer leads
// into this tree and is good only while the tree lives unchanged, which is why waitForNode() hands
// out a copy.
const AtSpiNode *AtSpiNode::find(const std::function<bool(const AtSpiNode &)> &match) const
{
    if (match(*this))
        return this;
    for (const AtSpiNode &child : children) {
        if (const AtSpiNode *found = child.find(match))
            return found;
    }
    return nullptr;
}

// Same order as find(), but it goes on below a match, so a matching node and its matching
// descendants are both listed. The pointers have the same lifetime limit.
QList<const AtSpiNode *>
AtSpiNode::findAll(const std::function<bool(const AtSpiNode &)> &match) const
{
    QList<const AtSpiNode *> found;
    if (match(*this))
        found.append(this);
    for (const AtSpiNode &child : children)
        found += child.findAll(match);
    return found;
}

QString AtSpiNode::toString(int depth) const
{
    // Two spaces a level: at depth 2 the role starts after four spaces.
    QString line = QString(depth * 2, u' ') + role + u' ' + inQuotes(name);
    if (!description.isEmpty())
        line += QStringLiteral(" (") + description + u')';
    line += QStringLiteral(" [") + states.join(u',') + u']';
    // Tests whether there is a value, not whether it is nonzero: a slider at 0 still prints
    // "value=0".
    if (value)
        line += QStringLiteral(" value=") + QString::number(*value);
    if (!actions.isEmpty())
        line += QStringLiteral(" actions=") + actions.join(u',');
    // The line break goes before each child, so the text has none at its end and
    // AtSpiEvent::toString() can continue on the same line when the source has no children.
    for (const AtSpiNode &child : children)
        line += u'\n' + child.toString(depth + 1);
    return line;
}

// Missing keys are no error: they leave empty strings and lists, so an empty object gives a node
// with index -1 and no children.
AtSpiNode AtSpiNode::fromJson(const QJsonObject &json)
{
    AtSpiNode node;
    node.role = json.value(QStringLiteral("role")).toString();
    node.name = json.value(QStringLiteral("name")).toString();
    node.description = json.value(QStringLiteral("description")).toString();
    for (const QJsonValue &state : json.value(QStringLiteral("states")).toArray())
        node.states.append(state.toString());
    if (json.value(QStringLiteral("value")).isDouble())
        node.value = json.value(QStringLiteral("value")).toDouble();
    if (json.value(QStringLiteral("text")).isString())
        node.text = json.value(QStringLiteral("text")).toString();
    for (const QJsonValue &action : json.value(QStringLiteral("actions")).toArray())
        node.actions.append(action.toString());
    node.attributes = json.value(QStringLiteral("attributes")).toObject().toVariantMap();
    node.index = json.value(QStringLiteral("index")).toInt(-1);
    node.childCount = json.value(QStringLiteral("count")).toInt();
    for (const QJsonValue &i : json.value(QStringLiteral("path")).toArray())
        node.path.append(i.toInt());
    for (const QJsonValue &child : json.value(QStringLiteral("children")).toArray())
        node.children.append(fromJson(child.toObject()));
    node.parentRole = json.value(QStringLiteral("parent_role")).toString();
    node.parentName = json.value(QStringLiteral("parent_name")).toString();
    return node;
}

QString AtSpiEvent::toString() const
{
    // With details 1 and 0 the line starts like "object:state-changed:checked(1,0)".
    QString line = type + u'(' + QString::number(detail1) + u',' + QString::number(detail2) + u')';
    if (!data.isEmpty())
        line += u' ' + inQuotes(data);
    return line + QStringLiteral(" on ") + source.toString() + QStringLiteral(" in ") +
           source.parentRole + u' ' + inQuotes(source.parentName);
}

// Waits at most about five seconds: three for the client to leave by itself once its input is
// closed, then two more for the kill to take effect.
AtSpiClient::~AtSpiClient()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the client ends at the end of its input
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool AtSpiClient::start(const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    // The client's error output goes straight to the test's own, so a Python traceback can be seen
    // there and does not mix with the JSON lines on standard output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system Python: gi and its Atspi bindings are installed for it.
    m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(STASHWELL_ATSPI_CLIENT)});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("the AT-SPI client did not start: ") + m_process.errorString();
        return false;
    }
    // The first line is the client's greeting. It has to be read here, or the first request()
    // would take it for its answer.
    if (!waitForLine(AnswerMs)) {
        m_error = QStringLiteral("the AT-SPI client never got ready");
        return false;
    }
    const auto ready = QJsonDocument::fromJson(m_process.readLine()).object();
    // A missing key and a line that is not JSON both read as false, so they fail here too.
    if (!ready.value(QStringLiteral("ready")).toBool()) {
        m_error = QStringLiteral("the AT-SPI client did not start its listeners");
        return false;
    }
    return true;
}

bool AtSpiClient::waitForLine(int timeoutMs)
{
    // An event loop that wakes for each message: a client reading a tree asks the program here
    // many times over, and a loop that sleeps between turns would make each answer wait.
    const QDeadlineTimer deadline(timeoutMs);
    // Part of a line also wakes the loop below; canReadLine() is still false then, and another
    // round waits for the rest.
    while (!m_process.canReadLine() && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running) {
        QEventLoop loop;
        const auto woken = QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop,
                                            &QEventLoop::quit);
        // Ends the loop when no output comes. The loop is the timer's context, so a timer still
        // pending after an early wake goes away with it.
        QTimer::singleShot(std::max<qint64>(1, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(woken);
    }
    // Asked again because the rounds also end at the deadline or with the process, and a whole
    // line may be buffered even then.
    return m_process.canReadLine();
}

// Takes the next line read as the answer to the line just written: the pairing rests on order
// alone.
std::optional<QJsonObject> AtSpiClient::request(const QJsonObject &request)
{
    if (m_process.state() != QProcess::Running) {
        m_error = QStringLiteral("the AT-SPI client is not running");
        return std::nullopt;
    }
    // Compact JSON contains no line breaks, so the one added here marks the end of the request.
    m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!waitForLine(AnswerMs)) {
        m_error = QStringLiteral("no answer from the AT-SPI client to ") +
                  QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
        return std::nullopt;
    }
    const QJsonObject reply = QJsonDocument::fromJson(m_process.readLine()).object();
    // A reply without "ok", or one that is not a JSON object, counts as a failure; without an
    // error text of its own it is reported as "failed".
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        m_error = reply.value(QStringLiteral("error")).toString(QStringLiteral("failed"));
        return std::nullopt;
    }
    return reply;
}

// Asks at least once, even with a timeout of 0. A failed request is simply tried again, and its
// reason gives way to the message at the end.
bool AtSpiClient::waitForApplication(qint64 pid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (const auto reply = request({{QStringLiteral("cmd"), QStringLiteral("apps")}})) {
            for (const QJsonValue &app : reply->value(QStringLiteral("apps")).toArray()) {
                if (app.toObject().value(QStringLiteral("pid")).toInteger() == pid)
                    return true;
            }
        }
        // qWait() runs the event loop during the pause, so a program in this process can go on
        // joining the bus.
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    m_error = QStringLiteral("the application never came on the accessibility bus");
    return false;
}

std::optional<AtSpiNode> AtSpiClient::tree(qint64 pid, int depth, int maxChildren)
{
    const auto reply = request({{QStringLiteral("cmd"), QStringLiteral("tree")},
                                {QStringLiteral("pid"), pid},
                                {QStringLiteral("depth"), depth},
                                {QStringLiteral("children"), maxChildren}});
    if (!reply)
        return std::nullopt;
    return AtSpiNode::fromJson(reply->value(QStringLiteral("tree")).toObject());
}

// Each round reads the whole tree afresh. The node returned is a snapshot: later changes in the
// program do not show in it, though its path can be passed on to node() or doAction().
std::optional<AtSpiNode> AtSpiClient::waitForNode(qint64 pid, const NodeMatch &match, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QString last;
    do {
        if (const auto root = tree(pid)) {
            if (const AtSpiNode *found = root->find(match))
                return *found;
            // Only the newest tree is kept for the message; it stays empty when no read succeeded.
            last = root->toString();
        }
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    m_error = QStringLiteral("no such node; the tree was:\n") + last;
    return std::nullopt;
}

std::optional<AtSpiNode> AtSpiClient::node(qint64 pid, const QList<int> &path)
{
    QJsonArray indexes;
    for (const int i : path)
        indexes.append(i);
    const auto reply = request({{QStringLiteral("cmd"), QStringLiteral("node")},
                                {QStringLiteral("pid"), pid},
                                {QStringLiteral("path"), indexes}});
    if (!reply)
        return std::nullopt;
    return AtSpiNode::fromJson(reply->value(QStringLiteral("node")).toObject());
}

// True means the client answered "ok". The effect in the program may still be to come, so callers
// wait for it separately.
bool AtSpiClient::doAction(qint64 pid, const QList<int> &path, const QString &action)
{
    QJsonArray indexes;
    for (const int i : path)
        indexes.append(i);
    return request({{QStringLiteral("cmd"), QStringLiteral("action")},
                    {QStringLiteral("pid"), pid},
                    {QStringLiteral("path"), indexes},
                    {QStringLiteral("name"), action}})
        .has_value();
}

// Appends what the reply lists, without looking for duplicates. When the request fails, the events
// already recorded stay as they are.
void AtSpiClient::collectEvents()
{
    const auto reply = request({{QStringLiteral("cmd"), QStringLiteral("events")}});
    if (!reply)
        return;
    for (const QJsonValue &value : reply->value(QStringLiteral("events")).toArray()) {
        const QJsonObject json = value.toObject();
        AtSpiEvent event;
        event.type = json.value(QStringLiteral("type")).toString();
        event.detail1 = json.value(QStringLiteral("detail1")).toInt();
        event.detail2 = json.value(QStringLiteral("detail2")).toInt();
        // Goes through QVariant because the data may not be a string: the number 3 becomes "3",
        // where QJsonValue::toString() would give an empty string.
        event.data = json.value(QStringLiteral("data")).toVariant().toString();
        event.pid = json.value(QStringLiteral("pid")).toInteger();
        event.source = AtSpiNode::fromJson(json.value(QStringLiteral("source")).toObject());
        m_events.append(event);
    }
}

void AtSpiClient::clearEvents()
{
    // Events still held by the client are fetched first so that they are dropped too; otherwise
    // the next fetch would bring them in as if the next step had caused them.
    collectEvents();
    m_events.clear();
}

QList<AtSpiEvent> AtSpiClient::events()
{
    collectEvents();
    return m_events;
}

std::optional<AtSpiEvent> AtSpiClient::waitForEvent(const EventMatch &match, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        collectEvents();
        // Searches the whole record each round, so an event from before this call matches as well.
        // Clear the events before the step, not after it.
        for (const AtSpiEvent &event : std::as_const(m_events)) {
            if (match(event))
                return event;
        }
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    m_error = QStringLiteral("no such event");
    return std::nullopt;
}

QString AtSpiClient::eventLog()
{
    // Fetches once more, so the log after a failed wait can show an event that came just too late.
    collectEvents();
    QStringList lines;
    for (const AtSpiEvent &event : std::as_const(m_events))
        lines.append(event.toString());
    return lines.join(u'\n');
}

} // namespace sw::test
