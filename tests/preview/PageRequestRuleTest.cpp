// The web preview's request filter rule: who may ask for a local page's own origin, by any
// spelling of its host, before and after the connection guard has judged the page.
#include "preview/PageRequestRule.h"

#include <gtest/gtest.h>

#include <optional>

namespace sw {
namespace {

using Kind = PageRequest::Kind;

PageRequest request(const char *url, const char *initiator, Kind kind = Kind::Other,
                    bool typed = false)
{
    return {QUrl(QString::fromUtf8(url)), QUrl(QString::fromUtf8(initiator)), kind, typed};
}

// A page on a name only a (slow) lookup tells is local. What the page itself asks passes
// whatever the guard has said so far; what anyone else asks of the page's origin, by any spelling,
// and any document of another origin, pass only once the guard has judged the page public.
TEST(PageRequestRuleTest, OnlyThePageItselfAsksForALocalPagesOrigin)
{
    const char *page = "http://wiki.test:8080";
    const char *frame = "http://frame.example";
    struct Row
    {
        const char *what;
        PageRequest request;
        bool passes; // while the page is local, or not judged yet
    };
    const Row rows[] = {
        {"the program's load", request("http://wiki.test:8080/", "", Kind::MainFrame, true), true},
        {"the page's own fetch", request("http://wiki.test:8080/api", page), true},
        {"the page's own fetch, its host spelt with a trailing dot",
         request("http://wiki.test.:8080/api", "http://WIKI.test.:8080"), true},
        {"the page's own frame", request("http://wiki.test:8080/f", page, Kind::SubFrame), true},
        {"a frame's fetch", request("http://wiki.test:8080/secret", frame), false},
        {"a frame's fetch, trailing dot", request("http://wiki.test.:8080/secret", frame), false},
        {"a frame's fetch, capitals", request("http://WIKI.Test:8080/secret", frame), false},
        {"a frame's fetch, full-width dot",
         request("http://wiki\xEF\xBC\x8Etest:8080/secret", frame), false},
        {"a frame's WebSocket", request("ws://wiki.test.:8080/s", frame, Kind::WebSocket), false},
        {"a frame's navigation of the page",
         request("http://wiki.test:8080/delete", frame, Kind::MainFrame), false},
        {"a frame without an origin navigating the page",
         request("http://wiki.test:8080/delete", "", Kind::MainFrame), false},
        {"the same, as a redirect or a form", request("http://wiki.test:8080/x", ""), false},
        {"a frame without an origin's fetch", request("http://wiki.test:8080/secret", ""), false},
        // No document of another origin runs in a local page: the engine asks about a
        // redirect's request only after sending it, so only keeping such documents out keeps
        // their redirects away from the page's origin.
        {"a frame from elsewhere", request("http://frame.example/", page, Kind::SubFrame), false},
        {"a navigation of the page elsewhere",
         request("http://frame.example/", page, Kind::MainFrame), false},
        {"the program's load redirected elsewhere",
         request("https://frame.example/", "", Kind::MainFrame, true), false},
    };
    for (const std::optional<bool> judged : {std::optional<bool>(), std::optional<bool>(true)}) {
        for (const Row &row : rows) {
            PageRequestRule rule;
            rule.setPage(QUrl(QStringLiteral("http://wiki.test:8080/")));
            EXPECT_EQ(rule.allows(row.request, judged), row.passes)
                << row.what << (judged ? ", judged local" : ", not judged yet");
        }
    }
    // A public page: its origin is anyone's to ask for.
    for (const Row &row : rows) {
        PageRequestRule rule;
        rule.setPage(QUrl(QStringLiteral("http://wiki.test:8080/")));
        EXPECT_TRUE(rule.allows(row.request, false)) << row.what << ", judged public";
    }
}

// Other hosts are the guard's to judge by what they resolve to; only what needs no lookup is
// refused here. An internationalised page host matches its ASCII form.
TEST(PageRequestRuleTest, OtherHostsAreLeftToTheGuardUnlessTheyNeedNoLookup)
{
    PageRequestRule rule;
    rule.setPage(QUrl(QStringLiteral("http://b\u00FCcher.test/")));
    EXPECT_FALSE(
        rule.allows(request("http://xn--bcher-kva.test./x", "http://frame.example"), true));
    EXPECT_TRUE(
        rule.allows(request("http://xn--bcher-kva.test/x", "http://b\u00FCcher.test"), true));
    for (const char *url : {"http://127.0.0.1:8080/", "http://[::1]/", "http://localhost.:80/",
                            "http://app.localhost/", "http://10.0.0.1/"})
        EXPECT_FALSE(rule.allows(request(url, "http://b\u00FCcher.test"), true)) << url;
    for (const char *url :
         {"http://other.test/", "https://b\u00FCcher.test/", "http://x.test.:81/"})
        EXPECT_TRUE(rule.allows(request(url, "http://frame.example"), true)) << url;
}

// Which requests put another origin's document in the page's place: those the filter lets the
// guard settle the page as public for, when it has not judged it yet.
TEST(PageRequestRuleTest, OnlyAMainFrameToAnotherOriginMovesThePageElsewhere)
{
    PageRequestRule rule;
    rule.setPage(QUrl(QStringLiteral("http://wiki.test:8080/")));
    const struct
    {
        PageRequest request;
        bool moves;
    } rows[] = {
        {request("https://wiki.test:8080/", "", Kind::MainFrame, true), true},
        {request("https://wiki.test/", "http://wiki.test:8080", Kind::MainFrame), true},
        {request("http://WIKI.test.:8080/next", "http://wiki.test:8080", Kind::MainFrame), false},
        {request("http://frame.example/", "http://wiki.test:8080", Kind::SubFrame), false},
        {request("http://frame.example/", "http://wiki.test:8080"), false},
        {request("data:text/html,x", "", Kind::MainFrame), false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(rule.movesPageElsewhere(row.request), row.moves)
            << row.request.url.toString().toStdString();
    // A page whose own WebSockets pass while it holds no document from elsewhere.
    const PageRequest socket =
        request("ws://wiki.test:8080/s", "http://wiki.test:8080", Kind::WebSocket);
    EXPECT_TRUE(rule.allows(socket, true));
    EXPECT_FALSE(rule.allows(
        request("http://frame.example/", "http://wiki.test:8080", Kind::SubFrame), true));
    EXPECT_TRUE(rule.allows(socket, true));
}

} // namespace
} // namespace sw
