#pragma once

#include <memory>

namespace sw {

struct PlatformServices;
class PasteStackController;
class SnippetManager;

// Owns the program's one SnippetManager and connects it to its neighbours: an expansion's Ctrl+V
// is not taken by the paste stack for the user's. Main thread only.
class SnippetsController
{
public:
    explicit SnippetsController(const PlatformServices &platform);
    ~SnippetsController();

    void installCallbacks(PasteStackController &pasteStack);
    SnippetManager &manager() { return *m_manager; }

private:
    std::unique_ptr<SnippetManager> m_manager;
};

} // namespace sw
