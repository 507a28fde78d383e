#pragma once

namespace sw {

class ClipboardManager;
class ImageStore;
class PinboardManager;
class RTFStore;
class SnippetSource;

// The managers and stores an export reads and an import merges into; all outlive the call.
// Without a snippet source, exports hold no snippets and imports add none.
struct TransferTargets
{
    ClipboardManager &clipboard;
    PinboardManager &pinboards;
    SnippetSource *snippets = nullptr;
    const ImageStore &images;
    const RTFStore &rtf;
};

} // namespace sw
