#pragma once

#include "preview/LocalNetworkAddress.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// One request of a previewed page, as the engine's request filter sees it.
struct PageRequest
{
    enum class Kind { MainFrame, SubFrame, WebSocket, Other };

    QUrl url;
    // The origin of the document that asked; empty when none did (the engine's own load) and
    // when the asker has no origin of its own (a sandboxed frame without allow-same-origin, a
    // data: document): the engine tells the two apart by `typed` alone.
    QUrl initiator;
    Kind kind = Kind::Other;
    // A load the program itself started (and the redirects it follows), never one a page asked
    // for.
    bool typed = false;
};

// The request filter's rule (webengine/LocalNetworkGuard), the first of two layers: the guard
// (WebConnectionGuard) judges every connection by the address it really reaches, but sees only
// host and port, never who asked. So this rule keeps everyone but the page itself away from a
// local page's own origin: what the page's own origin asks of it passes (the guard decides), as
// does the program's own load of the page; anything else asking for that origin (a script of
// another origin, a navigation it starts, a document without an origin) gets what it would get
// on a public page: nothing there, unless the guard has judged the page public.
//
// The engine follows a redirect before it asks the filter about the new address, so the request
// a redirect sets off has left before the filter's verdict: nothing but the rule above can keep
// such a request away from the page's own origin, which the guard lets through. So no document of
// another origin runs in a local page at all: a frame, an embedded object or a navigation of the
// page to another origin is refused until the guard has judged the page public. Until the guard
// has judged it, the page is taken as local. Other hosts pass when only a lookup could tell what
// they are (the guard looks them up, and refuses what is local); an address or "localhost" is
// refused at once. Hosts are compared in one form (canonicalHostName). No name lookups, so
// nothing here waits. Header-only, shared with the engine's module; one per page.
class PageRequestRule
{
public:
    // The page the program loads next.
    void setPage(const QUrl &url) { m_pageOrigin = originOf(url); }

    // Whether the request takes the page's place with a document of another origin.
    bool movesPageElsewhere(const PageRequest &request) const
    {
        return request.kind == PageRequest::Kind::MainFrame && !request.url.host().isEmpty() &&
               !isToPage(request);
    }

    // `pageIsLocal`: the guard's judgement of the page's host and port, if it has made one.
    bool allows(const PageRequest &request, std::optional<bool> pageIsLocal) const
    {
        if (request.url.host().isEmpty())
            return true;
        const bool toPage = isToPage(request);
        const bool document = request.kind == PageRequest::Kind::MainFrame ||
                              request.kind == PageRequest::Kind::SubFrame;
        if (document && !toPage && pageIsLocal != false)
            return false;
        if (toPage)
            return isPagesOwn(request) || pageIsLocal == false;
        return isLocalNetworkHostWithoutLookup(request.url.host(), thisMachinesAddresses()) != true;
    }

    // A URL's origin, WebSockets counted with the web scheme they share a server with, its host
    // in the one form hosts are compared in.
    static QString originOf(const QUrl &url)
    {
        QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("ws"))
            scheme = QStringLiteral("http");
        else if (scheme == QLatin1String("wss"))
            scheme = QStringLiteral("https");
        const int port = url.port(scheme == QLatin1String("https")  ? 443
                                  : scheme == QLatin1String("http") ? 80
                                                                    : -1);
        return scheme + QLatin1String("://") + canonicalHostName(url.host()) + u':' +
               QString::number(port);
    }

private:
    bool isToPage(const PageRequest &request) const
    {
        return !m_pageOrigin.isEmpty() && originOf(request.url) == m_pageOrigin;
    }

    // Whether the page's own origin, or the program's load of it, asks.
    bool isPagesOwn(const PageRequest &request) const
    {
        if (request.initiator.isEmpty())
            return request.kind == PageRequest::Kind::MainFrame && request.typed;
        return originOf(request.initiator) == m_pageOrigin;
    }

    QString m_pageOrigin;
};

} // namespace sw
