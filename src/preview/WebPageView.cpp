#include "preview/WebPageView.h"

#include "preview/RestrictedWebPage.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

namespace sw {

namespace {

// The net error of a load that was cancelled (a stop, or a navigation that replaced it).
constexpr int AbortedError = -3;

// The engine's default profile, which keeps nothing on disk; downloads are refused.
QWebEngineProfile *previewProfile()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    if (!profile->property("stashwellPrepared").toBool()) {
        profile->setProperty("stashwellPrepared", true);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
    }
    return profile;
}

} // namespace

WebPageView::WebPageView(const QUrl &url, Scheduler &scheduler, bool loading, QWidget *parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_url(url)
    , m_loading(loading)
{
    setAccessibleName(QStringLiteral("Web page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
    return m_page ? m_page->title() : QString();
}

QWebEnginePage *WebPageView::page() const
{
    return m_page;
}

void WebPageView::makeEngineView()
{
    m_view = new QWebEngineView(this);
    m_view->setAccessibleName(QStringLiteral("Web page"));
    m_page = new RestrictedWebPage(previewProfile(), m_view);
    // The card's own background shows through where the page draws none.
    m_page->setBackgroundColor(Qt::transparent);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebPageView::handleLoading);
    m_view->setPage(m_page);
    layout()->addWidget(m_view);
}

void WebPageView::setUrl(const QUrl &url)
{
    m_url = url;
    if (m_page && m_page->url() == url)
        return;
    if (!RestrictedWebPage::isWebAddress(url))
        return;
    if (!m_page)
        makeEngineView();
    m_loading = true;
    m_phase = Phase::Loading;
    m_timeout.cancel();
    m_timeout = m_scheduler.after(LoadTimeout, this, [this] {
        if (m_phase != Phase::Loading)
            return;
        m_page->triggerAction(QWebEnginePage::Stop);
        showFailurePage();
    });
    m_page->load(url);
}

void WebPageView::handleLoading(const QWebEngineLoadingInfo &info)
{
    const bool ownContent = info.url().scheme() == QLatin1String("data");
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (m_phase == Phase::LoadingFailurePage && ownContent)
            settle(Phase::FailurePage);
        else if (m_phase == Phase::Loading && !ownContent)
            settle(Phase::Shown);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A cancelled load leaves whatever the page shows.
        if (m_phase == Phase::Loading && !ownContent)
            settle(Phase::Shown);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (m_phase == Phase::LoadingFailurePage) {
            if (ownContent)
                settle(Phase::FailurePage);
            return;
        }
        if (m_phase != Phase::Loading || ownContent)
            return;
        // The server answered: its own error page stays, as any browser shows it.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            settle(Phase::Shown);
        else if (info.errorCode() == AbortedError)
            settle(Phase::Shown);
        else
            showFailurePage();
        return;
    }
}

void WebPageView::showFailurePage()
{
    m_timeout.cancel();
    m_phase = Phase::LoadingFailurePage;
    m_page->allowOwnContent();
    m_page->setHtml(QString::fromUtf8(failurePage()));
}

void WebPageView::settle(Phase phase)
{
    m_timeout.cancel();
    m_phase = phase;
    m_loading = false;
    Q_EMIT loadFinished();
}

} // namespace sw
