#include "webengine/WebEngineSurface.h"

#include "webengine/LocalNetworkGuard.h"
#include "webengine/RestrictedWebPage.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace sw {

namespace {

// A profile of the preview's own: off the record (nothing on disk), its HTTP cache in memory
// and gone with it, so nothing the engine fetched for one preview is ever served to another,
// whose page's host may since lead elsewhere. Downloads are refused.
QWebEngineProfile *newPreviewProfile()
{
    auto *profile = new QWebEngineProfile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    return profile;
}

WebSurface::LoadStatus statusOf(QWebEngineLoadingInfo::LoadStatus status)
{
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return WebSurface::LoadStatus::Started;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        return WebSurface::LoadStatus::Succeeded;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        return WebSurface::LoadStatus::Stopped;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    return WebSurface::LoadStatus::Failed;
}

} // namespace

WebEngineSurface::WebEngineSurface(QWidget *parent)
    : m_profile(newPreviewProfile())
    , m_view(new QWebEngineView(parent))
{
    m_view->setAccessibleName(QStringLiteral("Web page"));
    // On the profile, so it also sees what the page's workers ask for.
    m_guard = new LocalNetworkGuard(m_profile);
    m_profile->setUrlRequestInterceptor(m_guard);
    m_page = new RestrictedWebPage(m_profile, m_view);
    m_page->setMayLeaveFor([guard = m_guard](const QUrl &url) { return guard->mayLeaveFor(url); });
    // The card's own background shows through where the page draws none.
    m_page->setBackgroundColor(Qt::transparent);
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view,
                     [this](const QWebEngineLoadingInfo &info) { report(info); });
    m_view->setPage(m_page);
}

WebEngineSurface::~WebEngineSurface()
{
    // The page (the view's child) goes first: a profile must outlive its pages.
    delete m_view.data();
    delete m_profile;
}

QWidget *WebEngineSurface::widget()
{
    return m_view;
}

QUrl WebEngineSurface::url() const
{
    return m_page->url();
}

QString WebEngineSurface::title() const
{
    return m_page->title();
}

void WebEngineSurface::load(const QUrl &url, PageJudgement judgement)
{
    m_guard->setPage(url, std::move(judgement));
    m_page->load(url);
}

void WebEngineSurface::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebEngineSurface::showOwnHtml(const QString &html)
{
    m_page->allowOwnContent();
    m_page->setHtml(html);
}

void WebEngineSurface::plainText(std::function<void(const QString &)> done)
{
    m_page->toPlainText(std::move(done));
}

void WebEngineSurface::setLoadHandler(std::function<void(const LoadEvent &)> handler)
{
    m_handler = std::move(handler);
}

void WebEngineSurface::report(const QWebEngineLoadingInfo &info)
{
    if (!m_handler)
        return;
    LoadEvent event;
    event.status = statusOf(info.status());
    event.url = info.url();
    event.serverAnswered = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    event.errorCode = info.errorCode();
    m_handler(event);
}

} // namespace sw

// The entry point the preview looks up after loading this module.
extern "C" Q_DECL_EXPORT sw::WebSurface *stashwell_create_web_surface(QWidget *parent)
{
    return new sw::WebEngineSurface(parent);
}
