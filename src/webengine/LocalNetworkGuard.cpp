#include "webengine/LocalNetworkGuard.h"

#include <utility>

namespace sw {

LocalNetworkGuard::LocalNetworkGuard(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void LocalNetworkGuard::setPage(const QUrl &url, PageJudgement judgement)
{
    m_rule.setPage(url);
    m_judgement = std::move(judgement);
}

bool LocalNetworkGuard::mayLeaveFor(const QUrl &url) const
{
    PageRequest request;
    request.url = url;
    request.kind = PageRequest::Kind::MainFrame;
    return !m_rule.movesPageElsewhere(request) || !m_judgement.isLocal ||
           m_judgement.isLocal() != true;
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
    case QWebEngineUrlRequestInfo::ResourceTypeObject: // may hold a document too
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
    std::optional<bool> pageIsLocal =
        m_judgement.isLocal ? m_judgement.isLocal() : std::optional<bool>();
    // The page moves to another origin before the engine ever connected to its own (a redirect
    // the engine made up, as for a host it knows to be HTTPS only): its origin is settled as
    // public, so the document that now runs can never be lent its local rights.
    if (!pageIsLocal && m_judgement.settle && m_rule.movesPageElsewhere(request))
        pageIsLocal = m_judgement.settle();
    if (!m_rule.allows(request, pageIsLocal))
        info.block(true);
}

} // namespace sw
