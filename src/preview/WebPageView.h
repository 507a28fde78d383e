#pragma once

#include "platform/Scheduler.h"
#include "preview/WebSurface.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace sw {

class WindowServices;

// A link's web page, live, in the preview. The engine view is made on the first turn after the
// view (so a preview shows at once and a view that goes away at once never starts the engine);
// that turn loads the address, http or https only, with a 60 s limit. A failed load (not a
// cancelled one, and not an HTTP error page the server sent) or one over the limit shows our
// failure page instead. The page gets no permissions, downloads or new windows, and connects
// only through WebConnectionGuard: nothing on this machine or its networks unless the page is
// there itself. The engine comes from its module on the first view (WebSurfaceLoader); without
// it the view shows the failure page's text. Main thread only.
class WebPageView : public QWidget
{
    Q_OBJECT
public:
    static constexpr Scheduler::Duration LoadTimeout{60000};

    // `loading` is the state the view starts in (the preview starts it loading). `windows` tells
    // whether this display can hold OpenGL widgets; null: it cannot.
    WebPageView(const QUrl &url, Scheduler &scheduler, bool loading = true,
                QWidget *parent = nullptr, const WindowServices *windows = nullptr);
    ~WebPageView() override;

    // What the web engine needs before the QApplication exists; call first thing in main().
    // Chromium's sandbox cannot run as root: only then is it turned off (tests and CI run as
    // root); QTWEBENGINE_DISABLE_SANDBOX set by the caller is left as it is.
    static void prepareApplication();
    // The page shown when a load fails: a fixed 529-byte UTF-8 HTML document.
    static QByteArray failurePage();

    QUrl url() const { return m_url; }
    // True until the page, or the failure page, has finished loading.
    bool isLoading() const { return m_loading; }
    bool showsFailurePage() const { return m_phase == Phase::FailurePage; }
    // The page's title; empty before the engine has a page.
    QString title() const;
    // Whether the engine's view was made (not before the first turn, never for other addresses).
    bool hasEngine() const { return m_surface != nullptr; }
    // The page's text, answered later; empty without the engine.
    void plainText(std::function<void(const QString &)> done) const;

    // Loads the address unless the page is on it already. Only http and https load.
    void setUrl(const QUrl &url);

Q_SIGNALS:
    // A load of the address or of the failure page has finished.
    void loadFinished();

private:
    enum class Phase { Waiting, Loading, Shown, LoadingFailurePage, FailurePage };

    bool makeEngineView();
    void handleLoading(const WebSurface::LoadEvent &event);
    void showFailureText();
    void showFailurePage();
    void settle(Phase phase);

    Scheduler &m_scheduler;
    QUrl m_url;
    bool m_loading;
    Phase m_phase = Phase::Waiting;
    // Let the pages' own hosts reach this machine, if they are on it themselves, and keep each
    // judgement of a host while the engine below (declared after, so gone first) may still
    // serve what it fetched from it.
    std::vector<std::shared_ptr<void>> m_pageAdmissions;
    std::unique_ptr<WebSurface> m_surface;
    TaskHandle m_timeout;
};

} // namespace sw
