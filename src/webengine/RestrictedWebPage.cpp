/*
 * Narrows a web engine page in two ways: the constructor switches engine features off and answers
 * permission signals with a refusal, and the overrides answer what the engine asks by virtual
 * call. Navigation is the one decision that depends on state: a one-time permit for our own
 * content and a callback the owner may set. Both apply to the main frame alone.
 */
#include "webengine/RestrictedWebPage.h"

#include "preview/WebSurface.h"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include <utility>

namespace sw {

RestrictedWebPage::RestrictedWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings *s = settings();
    // Failures show our own page instead of the engine's.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);

    // These requests arrive as signals, not virtual calls, so each needs a handler that answers it
    // with a refusal.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

QWebEnginePage *RestrictedWebPage::createWindow(WebWindowType)
{
    // With no page to load into, the engine drops the request for a window.
    return nullptr;
}

bool RestrictedWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type,
                                                bool isMainFrame)
{
    // Frames inside a page follow the engine's own origin rules and the request filter; the page
    // itself stays on the web.
    if (!isMainFrame)
        return true;
    // Any top-level navigation uses up the permit, even one to a web address, so it can't linger
    // for a later one. After allowOwnContent(), the data: address that setHtml() loads gets true
    // here; a second such navigation gets false.
    const bool ownContent = std::exchange(m_ownContentAllowed, false);
    if (!WebSurface::isWebAddress(url))
        return ownContent;
    // Loads the program starts count as typed and skip the callback; links, forms and scripts must
    // pass it. With no callback set, every web address is accepted.
    return type == NavigationTypeTyped || !m_mayLeaveFor || m_mayLeaveFor(url);
}

void RestrictedWebPage::javaScriptAlert(const QUrl &, const QString &) {}

bool RestrictedWebPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return false;
}

bool RestrictedWebPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}

QStringList RestrictedWebPage::chooseFiles(FileSelectionMode, const QStringList &,
                                           const QStringList &)
{
    // An empty list means that nothing was chosen.
    return {};
}

} // namespace sw
