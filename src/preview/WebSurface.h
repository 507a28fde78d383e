#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace sw {

// The connection guard's judgement of a page's own host and port (see WebConnectionGuard).
struct PageJudgement
{
    // Whether they were judged local; nothing before the engine's first connection there.
    std::function<std::optional<bool>()> isLocal;
    // The page's document goes elsewhere: judges them public unless they were judged already, so
    // no document from elsewhere ever holds their local rights. Gives whether they are local.
    std::function<bool()> settle;
};

// The web engine's side of a link's live page: a view that loads addresses and reports how
// loads end. The engine lives in a module of its own (src/webengine), loaded on the first link
// preview, so the program does not carry it while nobody looks at a web page. This header is
// all the two share. Main thread only.
class WebSurface
{
public:
    enum class LoadStatus { Started, Succeeded, Stopped, Failed };
    struct LoadEvent
    {
        LoadStatus status = LoadStatus::Started;
        QUrl url;
        // A failure with an HTTP status: the server answered with its own error page.
        bool serverAnswered = false;
        int errorCode = 0;
    };

    virtual ~WebSurface() = default;

    // The view, a child of the parent the surface was made with.
    virtual QWidget *widget() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // `judgement` tells whether the connection guard judged the page's own host and port local:
    // the page's request filter keeps everyone but the page itself away from a local page's
    // origin, and any other origin's document out of a local page.
    virtual void load(const QUrl &url, PageJudgement judgement) = 0;
    virtual void stop() = 0;
    // Shows a document we made ourselves; only http and https load otherwise.
    virtual void showOwnHtml(const QString &html) = 0;
    // The page's text, answered later.
    virtual void plainText(std::function<void(const QString &)> done) = 0;
    virtual void setLoadHandler(std::function<void(const LoadEvent &)> handler) = 0;

    static bool isWebAddress(const QUrl &url)
    {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("http") || scheme == QLatin1String("https");
    }
};

// The module's one entry point.
using CreateWebSurface = WebSurface *(*)(QWidget *parent);
inline constexpr char CreateWebSurfaceSymbol[] = "stashwell_create_web_surface";

} // namespace sw
