#pragma once

#include "preview/PageRequestRule.h"

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

namespace sw {

// The preview's request filter: applies PageRequestRule to every request of the page, its
// frames and its workers (it is installed on the preview's own profile), so the page sees a
// refused request fail at once. The rule asks no resolver: what a host is, is the guard's to
// judge (preview/WebConnectionGuard), and the page's own judgement comes from it through
// `pageIsLocal`. Main thread only.
class LocalNetworkGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit LocalNetworkGuard(QObject *parent = nullptr);

    // The page the program loads next, and how to learn whether the guard judged it local.
    void setPage(const QUrl &url, std::function<std::optional<bool>()> pageIsLocal);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    PageRequestRule m_rule;
    std::function<std::optional<bool>()> m_pageIsLocal;
};

} // namespace sw
