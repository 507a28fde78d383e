#pragma once

#include "preview/PageRequestRule.h"
#include "preview/WebSurface.h"

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <optional>

namespace sw {

// The preview's request filter: applies PageRequestRule to every request of the page, its
// frames and its workers (it is installed on the preview's own profile), so the page sees a
// refused request fail at once. The rule asks no resolver: what a host is, is the guard's to
// judge (preview/WebConnectionGuard), and the page's own judgement comes from it. Main thread
// only.
class LocalNetworkGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit LocalNetworkGuard(QObject *parent = nullptr);

    // The page the program loads next, and how to learn whether the guard judged it local.
    void setPage(const QUrl &url, PageJudgement judgement);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Whether the page may put a document from `url` in its own place: not while it is judged
    // local, unless `url` is of its own origin. Refused here, a link or a script's navigation
    // leaves the page as it is; the filter would refuse it too, but only once it has begun.
    bool mayLeaveFor(const QUrl &url) const;

private:
    PageRequestRule m_rule;
    PageJudgement m_judgement;
};

} // namespace sw
