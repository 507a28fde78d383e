#pragma once

#include <QWebEnginePage>

#include <functional>

namespace sw {

// A web page that may show itself and nothing more: no new windows or tabs, no permissions
// (camera, location, notifications, screen sharing, file system, full screen, protocol
// handlers), no script dialogs or file choosers, and top-level navigation to http and https only.
// Our own failure page is the one exception, allowed once per allowOwnContent(). Downloads are
// refused by the profile (see WebEngineSurface). Main thread only.
class RestrictedWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit RestrictedWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // Lets the next top-level navigation load content we set ourselves (setHtml).
    void allowOwnContent() { m_ownContentAllowed = true; }
    // Asked before the page itself leaves for an address (a link, a script, a form): false keeps
    // the page as it is.
    void setMayLeaveFor(std::function<bool(const QUrl &)> mayLeaveFor)
    {
        m_mayLeaveFor = std::move(mayLeaveFor);
    }

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    bool m_ownContentAllowed = false;
    std::function<bool(const QUrl &)> m_mayLeaveFor;
};

} // namespace sw
