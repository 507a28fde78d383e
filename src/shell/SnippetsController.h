#pragma once

#include <memory>

namespace sw {

struct PlatformServices;
class ClipboardManager;
class PasteSimulator;
class PasteStackController;
class Pasteboard;
class SnippetManager;

// Owns the program's one SnippetManager and connects it to its neighbours: an expansion's
// clipboard writes are handed to the history as already seen, and its Ctrl+V is not taken by the
// paste stack for the user's. Main thread only.
class SnippetsController
{
public:
    explicit SnippetsController(const PlatformServices &platform);
    ~SnippetsController();

    // `pasteSimulator` owns "a paste of ours is in flight" (none: keystrokes cannot be posted).
    void installCallbacks(ClipboardManager &clipboard, PasteStackController &pasteStack,
                          PasteSimulator *pasteSimulator);
    SnippetManager &manager() { return *m_manager; }

private:
    Pasteboard &m_pasteboard;
    std::unique_ptr<SnippetManager> m_manager;
};

} // namespace sw
