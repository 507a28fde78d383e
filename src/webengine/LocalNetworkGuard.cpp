#include "webengine/LocalNetworkGuard.h"

#include <utility>

namespace sw {

LocalNetworkGuard::LocalNetworkGuard(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void LocalNetworkGuard::setPage(const QUrl &url, std::function<std::optional<bool>()> pageIsLocal)
{
    m_rule.setPage(url);
    m_pageIsLocal = std::move(pageIsLocal);
}

void LocalNetworkGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    PageRequest request;
    request.url = info.requestUrl();
    request.initiator = info.initiator();
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        request.kind = PageRequest::Kind::MainFrame;
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        request.kind = PageRequest::Kind::SubFrame;
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeWebSocket:
        request.kind = PageRequest::Kind::WebSocket;
        break;
    default:
        break;
    }
    // The program's own load is "typed", and so are the redirects it follows; a navigation a
    // page starts is a link, a form or a redirect of one.
    request.typed = info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped;
    const std::optional<bool> pageIsLocal = m_pageIsLocal ? m_pageIsLocal() : std::nullopt;
    if (!m_rule.allows(request, pageIsLocal))
        info.block(true);
}

} // namespace sw
