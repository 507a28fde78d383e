#pragma once

#include "core/LinkMetadata.h"

#include <functional>

namespace sw {

// Fetches the preview of a link address. Main thread only; completions run on the main thread.
class LinkMetadataService
{
public:
    using Completion = std::function<void(LinkMetadataPtr)>;
    virtual ~LinkMetadataService() = default;
    // Delivers the preview of that address once: a record, an empty record for a failed fetch,
    // or null when the text is not an address.
    virtual void fetch(const QString &text, Completion completion) = 0;
};

// A service that never answers, so no empty record is stored before the real fetcher exists.
class SilentLinkMetadataService : public LinkMetadataService
{
public:
    void fetch(const QString &, Completion) override {}
};

} // namespace sw
