#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace sw {

// What a web page says about itself for a link preview. The picture and icon are the bytes as
// served (not yet decoded or scaled); empty when the page offers none or they could not be loaded.
struct LinkPageMetadata
{
    std::optional<QString> title;
    QByteArray imageData;
    QByteArray iconData;
};

// The answer of one fetch: metadata, or an error text (metadata absent).
struct LinkMetadataResult
{
    std::optional<LinkPageMetadata> metadata;
    QString error;

    static LinkMetadataResult failure(QString error) { return {std::nullopt, std::move(error)}; }
};

// Fetches the preview metadata of a web address. Main thread only; the completion runs once, on
// the main thread, on a later turn than fetch(). Only http and https are ever fetched.
class LinkMetadataProvider
{
public:
    using Completion = std::function<void(LinkMetadataResult)>;
    virtual ~LinkMetadataProvider() = default;

    // timeout is the budget of the whole fetch (page, picture and icon together). A fetch still
    // running when the provider is destroyed never answers.
    virtual void fetch(const QUrl &url, std::chrono::milliseconds timeout,
                       Completion completion) = 0;
};

} // namespace sw
