/*
 * Runs pouchdb-server as a child process under Node and talks to it with small blocking HTTP
 * requests over loopback. start() checks what must be installed, then has startOnce() launch the
 * process, poll it until it answers and create the administrator whose credentials the database
 * calls send. The port, the process and its working folder are shared state: stop() drops the last
 * two but keeps the port, which restartEmpty() uses again. A failed start leaves its reason in
 * m_error, while the database calls report failure only by false or empty bytes.
 */
#include "support/SyncTestServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>

namespace sw::test {

namespace {

const QString ServerDir = QStringLiteral(STASHWELL_SYNC_SERVER_DIR);
const QString InstallHint = QStringLiteral(
    "the sync tests need Node and the pinned pouchdb-server: run scripts/install-deps.sh "
    "(it installs Debian's nodejs and npm when missing, then runs npm ci --ignore-scripts in "
    "tests/sync-server)");

QString serverScript()
{
    return ServerDir + QStringLiteral("/node_modules/pouchdb-server/bin/pouchdb-server");
}

QString nodeProgram()
{
    for (const QString &name : {QStringLiteral("node"), QStringLiteral("nodejs")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

int freeLoopbackPort()
{
    // Port 0 makes the system choose a free port. The probe closes on return, so the number is
    // free at that moment but not reserved.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// One blocking HTTP/1.0 exchange; the status code, or 0 when nothing answered in time.
int request(int port, const QByteArray &method, const QByteArray &path, const QByteArray &body,
            const QByteArray &authorization, QByteArray *answer = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(1000))
        return 0;
    // HTTP/1.0 without keep-alive has the server close the connection after its answer, and that
    // close is what ends the read loop below.
    QByteArray head = method + ' ' + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!authorization.isEmpty())
        head += "Authorization: Basic " + authorization.toBase64() + "\r\n";
    if (!body.isEmpty())
        head += "Content-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket.write(head + body);
    QByteArray reply;
    QDeadlineTimer deadline(5000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(deadline.remainingTime())))
            reply += socket.readAll();
    }
    // Bytes can still be buffered once the socket has left the connected state, so the loop alone
    // could lose the end of the answer.
    reply += socket.readAll();
    const qsizetype end = reply.indexOf("\r\n\r\n");
    if (answer && end >= 0)
        *answer = reply.mid(end + 4);
    // "HTTP/1.1 201 Created" gives 201. An empty reply splits into a single empty part and gives
    // 0.
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    return statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
}

} // namespace

SyncTestServer::~SyncTestServer()
{
    stop();
}

bool SyncTestServer::start()
{
    const QString node = nodeProgram();
    if (node.isEmpty()) {
        m_error = QStringLiteral("Node is not installed: ") + InstallHint;
        return false;
    }
    if (!QFileInfo::exists(serverScript())) {
        m_error = serverScript() + QStringLiteral(" is missing: ") + InstallHint;
        return false;
    }
    // Another process may take the free port between the probe and the server's bind; the
    // server then exits, and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce(freeLoopbackPort()))
            return true;
        // Clears away the failed process and its folder before the next port; m_error keeps the
        // reason of the last try.
        stop();
    }
    if (m_error.isEmpty())
        m_error = QStringLiteral("pouchdb-server did not start");
    return false;
}

bool SyncTestServer::startOnce(int port)
{
    if (port == 0) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    // Set before the launch because the requests that poll the server read it.
    m_port = port;
    // A new folder for each launch keeps an earlier server's config, and the administrator in it,
    // away from createAdministrator(), which needs a server without one.
    m_workDir = std::make_unique<QTemporaryDir>();
    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_workDir->path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes or is killed takes its server with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(nodeProgram(),
                     {serverScript(), QStringLiteral("--in-memory"), QStringLiteral("--host"),
                      QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                      QStringLiteral("--no-stdout-logs"), QStringLiteral("--no-color")});
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("could not run Node: ") + m_process->errorString();
        return false;
    }
    if (!waitUntilAnswering(30'000))
        return false;
    return createAdministrator();
}

bool SyncTestServer::waitUntilAnswering(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("pouchdb-server exited: ") +
                      QString::fromLocal8Bit(m_process->readAll().right(2000));
            return false;
        }
        if (request(m_port, "GET", "/", {}, {}) == 200)
            return true;
        // A refused connection returns at once, so without this pause the loop would spin while
        // Node loads. The deadline is checked only between requests, so one begun just before it
        // can overrun it by a few seconds.
        QThread::msleep(100);
    }
    m_error = QStringLiteral("pouchdb-server did not answer within %1 ms").arg(timeoutMs);
    return false;
}

bool SyncTestServer::createAdministrator()
{
    // A fresh server lets anyone administer it until the first administrator exists.
    const QByteArray path = "/_config/admins/" + Username.toUtf8();
    // The body is a JSON string, quotes included. The password goes in unescaped, so it must hold
    // no quote or backslash.
    const int created = request(m_port, "PUT", path, '"' + Password.toUtf8() + '"', {});
    QByteArray session;
    const int status =
        request(m_port, "GET", "/_session", {}, (Username + u':' + Password).toUtf8(), &session);
    // Status 200 from /_session does not prove the login, since CouchDB answers an anonymous
    // caller too, with a null name. The account's quoted name must be in the body.
    if (created == 200 && status == 200 && session.contains('"' + Username.toUtf8() + '"'))
        return true;
    m_error = QStringLiteral("pouchdb-server refused the test account (HTTP %1, %2)")
                  .arg(created)
                  .arg(status);
    return false;
}

void SyncTestServer::stop()
{
    // Everything it holds is in memory and thrown away: no need to ask it to quit.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    // The process goes before the folder it runs in. Both may already be null, so calling stop()
    // twice does nothing more.
    m_process.reset();
    m_workDir.reset();
}

QByteArray SyncTestServer::get(const QString &path) const
{
    // The path is sent as given, so the caller must have percent-encoded it. A failure and an
    // empty body look the same to the caller.
    QByteArray body;
    const int status =
        request(m_port, "GET", path.toUtf8(), {}, (Username + u':' + Password).toUtf8(), &body);
    return status == 200 ? body : QByteArray();
}

bool SyncTestServer::deleteDatabase(const QString &name) const
{
    return request(m_port, "DELETE", '/' + name.toUtf8(), {},
                   (Username + u':' + Password).toUtf8()) == 200;
}

QByteArray SyncTestServer::backupDatabase(const QString &name) const
{
    const QByteArray documents =
        get('/' + name + QStringLiteral("/_all_docs?include_docs=true&attachments=true"));
    // _all_docs leaves out local documents, so the marker needs a request of its own.
    const QByteArray marker = get('/' + name + QStringLiteral("/_local/stashwell-zone"));
    if (documents.isEmpty() || marker.isEmpty())
        return {};
    QJsonArray docs;
    for (const QJsonValue &row :
         QJsonDocument::fromJson(documents).object().value(QStringLiteral("rows")).toArray()) {
        const QJsonObject doc = row.toObject().value(QStringLiteral("doc")).toObject();
        if (!doc.isEmpty())
            docs.append(doc);
    }
    QJsonObject local = QJsonDocument::fromJson(marker).object();
    // The marker is later put into a newly made database, where its old revision would name
    // nothing to update.
    local.remove(QStringLiteral("_rev"));
    return QJsonDocument(
               QJsonObject{{QStringLiteral("docs"), docs}, {QStringLiteral("marker"), local}})
        .toJson(QJsonDocument::Compact);
}

bool SyncTestServer::restoreDatabase(const QString &name, const QByteArray &backup) const
{
    const QJsonObject dump = QJsonDocument::fromJson(backup).object();
    const QByteArray credentials = (Username + u':' + Password).toUtf8();
    const QByteArray path = '/' + name.toUtf8();
    // The result is ignored because the database may not exist. If it does survive, the PUT below
    // answers something other than 201 and the restore stops there.
    request(m_port, "DELETE", path, {}, credentials);
    if (request(m_port, "PUT", path, {}, credentials) != 201)
        return false;
    const QByteArray marker = QJsonDocument(dump.value(QStringLiteral("marker")).toObject())
                                  .toJson(QJsonDocument::Compact);
    // Integer division accepts the whole 2xx range: 201 / 100 is 2, while 409 / 100 is 4.
    if (request(m_port, "PUT", path + "/_local/stashwell-zone", marker, credentials) / 100 != 2)
        return false;
    // With new_edits false the server stores each _rev as given instead of issuing the next one,
    // so a document dumped at revision 3-abc comes back as 3-abc.
    const QByteArray replay =
        QJsonDocument(QJsonObject{{QStringLiteral("docs"), dump.value(QStringLiteral("docs"))},
                                  {QStringLiteral("new_edits"), false}})
            .toJson(QJsonDocument::Compact);
    return request(m_port, "POST", path + "/_bulk_docs", replay, credentials) == 201;
}

bool SyncTestServer::restartEmpty()
{
    // Keeping the port keeps a url() handed out earlier valid. It needs an earlier start(): with
    // port 0 every try below fails.
    const int port = m_port;
    stop();
    // The old server's socket may linger a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (startOnce(port))
            return true;
        stop();
        QThread::msleep(250);
    }
    return false;
}

QUrl SyncTestServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

} // namespace sw::test
