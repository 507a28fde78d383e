#include "preview/WebPageView.h"

#include "platform/Log.h"
#include "platform/WindowServices.h"
#include "preview/WebConnectionGuard.h"
#include "preview/WebSurfaceLoader.h"

#include <QLabel>
#include <QOpenGLWidget>
#include <QVBoxLayout>

#include <unistd.h>

namespace sw {

namespace {

// The net error of a load that was cancelled (a stop, or a navigation that replaced it).
constexpr int AbortedError = -3;

} // namespace

WebPageView::WebPageView(const QUrl &url, Scheduler &scheduler, bool loading, QWidget *parent,
                         const WindowServices *windows)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_url(url)
    , m_loading(loading)
{
    setAccessibleName(QStringLiteral("Web page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The engine draws through the shared OpenGL context, and a window made for plain drawing
    // is destroyed and made again when such a view joins it: a blink. A hidden OpenGL widget
    // (which never starts OpenGL) has the window made ready for the engine from the start.
    // Only on a display that holds such widgets (not offscreen), and with the shared context
    // made first, so that the window's OpenGL shares with the engine's.
    if (WebSurface::isWebAddress(url) && windows && windows->hostsOpenGLWidgets() &&
        WebSurfaceLoader::shareContext()) {
        auto *ready = new QOpenGLWidget(this);
        ready->hide();
    }
    m_scheduler.post(this, [this] { setUrl(m_url); });
}

WebPageView::~WebPageView()
{
    m_timeout.cancel();
}

void WebPageView::prepareApplication()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QByteArray WebPageView::failurePage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n"
        "<html><head><meta name=\"color-scheme\" content=\"light dark\">\n"
        "<style>\n"
        "body { font: 13px system-ui; display: flex; height: 100vh; margin: 0; align-items: "
        "center; justify-content: center; text-align: center; color: #6b6b6b; background: "
        "transparent; }\n"
        "@media (prefers-color-scheme: dark) { body { color: #a6a6a6; } }\n"
        "b { display: block; font-weight: 600; margin-bottom: 4px; }\n"
        "</style></head>\n"
        "<body><div><b>This page couldn\xE2\x80\x99t be loaded</b>\n"
        "Check your connection, or open the link in your browser.</div></body></html>");
}

QString WebPageView::title() const
{
    return m_surface ? m_surface->title() : QString();
}

void WebPageView::plainText(std::function<void(const QString &)> done) const
{
    if (m_surface)
        m_surface->plainText(std::move(done));
    else
        done({});
}

bool WebPageView::makeEngineView()
{
    m_surface = WebSurfaceLoader::create(this);
    if (!m_surface)
        return false;
    m_surface->setLoadHandler([this](const WebSurface::LoadEvent &event) { handleLoading(event); });
    layout()->addWidget(m_surface->widget());
    return true;
}

void WebPageView::setUrl(const QUrl &url)
{
    m_url = url;
    if (m_surface && m_surface->url() == url)
        return;
    if (!WebSurface::isWebAddress(url))
        return;
    if (!m_surface && !makeEngineView()) {
        showFailureText();
        return;
    }
    m_loading = true;
    m_phase = Phase::Loading;
    m_timeout.cancel();
    m_timeout = m_scheduler.after(LoadTimeout, this, [this] {
        if (m_phase != Phase::Loading)
            return;
        // Only the reason: the address may be something the user would keep to themselves.
        logLine(QStringLiteral("[WebPageView] The page did not load within %1 s")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(LoadTimeout).count()));
        m_surface->stop();
        showFailurePage();
    });
    m_pageAdmissions.push_back(WebConnectionGuard::admitPage(url));
    m_surface->load(url, {[url] { return WebConnectionGuard::pageIsLocal(url); },
                          [url] { return WebConnectionGuard::settlePage(url); }});
}

void WebPageView::handleLoading(const WebSurface::LoadEvent &event)
{
    const bool ownContent = event.url.scheme() == QLatin1String("data");
    switch (event.status) {
    case WebSurface::LoadStatus::Started:
        return;
    case WebSurface::LoadStatus::Succeeded:
        if (m_phase == Phase::LoadingFailurePage && ownContent)
            settle(Phase::FailurePage);
        else if (m_phase == Phase::Loading && !ownContent)
            settle(Phase::Shown);
        return;
    case WebSurface::LoadStatus::Stopped:
        // A cancelled load leaves whatever the page shows.
        if (m_phase == Phase::Loading && !ownContent)
            settle(Phase::Shown);
        return;
    case WebSurface::LoadStatus::Failed:
        if (m_phase == Phase::LoadingFailurePage) {
            if (ownContent)
                settle(Phase::FailurePage);
            return;
        }
        if (m_phase != Phase::Loading || ownContent)
            return;
        // The server answered: its own error page stays, as any browser shows it.
        if (event.serverAnswered || event.errorCode == AbortedError) {
            settle(Phase::Shown);
        } else {
            logLine(QStringLiteral("[WebPageView] The page could not be loaded (network error %1)")
                        .arg(event.errorCode));
            showFailurePage();
        }
        return;
    }
}

void WebPageView::showFailurePage()
{
    m_timeout.cancel();
    m_phase = Phase::LoadingFailurePage;
    m_surface->showOwnHtml(QString::fromUtf8(failurePage()));
}

void WebPageView::showFailureText()
{
    // The failure page's two lines, without an engine to draw them.
    auto *label = new QLabel(QStringLiteral("<b>This page couldn\u2019t be loaded</b><br>Check "
                                            "your connection, or open the link in your browser."),
                             this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout()->addWidget(label);
    settle(Phase::FailurePage);
}

void WebPageView::settle(Phase phase)
{
    m_timeout.cancel();
    m_phase = phase;
    m_loading = false;
    Q_EMIT loadFinished();
}

} // namespace sw
