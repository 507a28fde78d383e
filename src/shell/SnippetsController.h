#pragma once

#include <memory>

namespace sw {

struct PlatformServices;
class PasteSimulator;
class PasteStackController;
class SnippetManager;

// Owns the program's one SnippetManager and connects it to its neighbours: an expansion's Ctrl+V
// is not taken by the paste stack for the user's. Main thread only.
class SnippetsController
{
public:
    explicit SnippetsController(const PlatformServices &platform);
    ~SnippetsController();

    // `pasteSimulator` owns "a paste of ours is in flight" (none: keystrokes cannot be posted).
    void installCallbacks(PasteStackController &pasteStack, PasteSimulator *pasteSimulator);
    SnippetManager &manager() { return *m_manager; }

private:
    std::unique_ptr<SnippetManager> m_manager;
};

} // namespace sw
