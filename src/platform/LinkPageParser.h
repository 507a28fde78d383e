#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// What the head of a web page names for its preview, with addresses already made absolute.
struct LinkPageInfo
{
    std::optional<QString> title;
    QUrl imageURL;        // og:image, else twitter:image; empty when none
    QList<QUrl> iconURLs; // declared icons, best first; empty when none
};

// A tolerant, single-pass reader of the metadata in (possibly broken or cut-off) HTML.
// It never builds a tree and runs in time linear in the input. Safe from any thread.
class LinkPageParser
{
public:
    // The longest title kept; a page cannot put megabytes of text into the history this way.
    static constexpr int MaxTitleLength = 1000;

    // html: the page bytes (any prefix of them); pageURL: the address they came from, after
    // redirects; headerCharset: the charset parameter of the Content-Type header, if any.
    static LinkPageInfo parse(const QByteArray &html, const QUrl &pageURL,
                              const QByteArray &headerCharset = {});

    // Replaces character references (named, decimal, hexadecimal) as browsers do.
    static QString decodeEntities(const QString &text);
    // The charset parameter of a Content-Type value ("text/html; charset=utf-8" gives "utf-8").
    static QByteArray charsetOf(const QByteArray &contentType);
};

} // namespace sw
