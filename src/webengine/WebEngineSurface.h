#pragma once

#include "preview/WebSurface.h"

#include <QPointer>

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace sw {

class LocalNetworkGuard;
class RestrictedWebPage;

// A WebSurface over Qt WebEngine: a view with a RestrictedWebPage on a profile of its own,
// which keeps nothing on disk, caches in memory only while the surface lives and refuses
// downloads, and a LocalNetworkGuard that keeps a page on the web away from this machine and its
// networks. Main thread only.
class WebEngineSurface : public WebSurface
{
public:
    explicit WebEngineSurface(QWidget *parent);
    ~WebEngineSurface() override;

    QWidget *widget() override;
    QUrl url() const override;
    QString title() const override;
    void load(const QUrl &url, PageJudgement judgement) override;
    void stop() override;
    void showOwnHtml(const QString &html) override;
    void plainText(std::function<void(const QString &)> done) override;
    void setLoadHandler(std::function<void(const LoadEvent &)> handler) override;

private:
    void report(const QWebEngineLoadingInfo &info);

    QWebEngineProfile *m_profile;
    QPointer<QWebEngineView> m_view;
    RestrictedWebPage *m_page = nullptr;
    LocalNetworkGuard *m_guard = nullptr;
    std::function<void(const LoadEvent &)> m_handler;
};

} // namespace sw
