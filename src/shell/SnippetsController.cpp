#include "shell/SnippetsController.h"

#include "core/ClipboardManager.h"
#include "platform/Pasteboard.h"
#include "platform/PlatformServices.h"
#include "shell/PasteSimulator.h"
#include "shell/PasteStackController.h"
#include "snippets/SnippetManager.h"

#include <QPointer>

namespace sw {

SnippetsController::SnippetsController(const PlatformServices &platform)
    : m_pasteboard(platform.pasteboard)
    , m_manager(std::make_unique<SnippetManager>(
          SnippetServices{platform.defaults, platform.scheduler, platform.pasteboard,
                          platform.keystrokes, platform.globalEvents, platform.passwordFields}))
{
}

SnippetsController::~SnippetsController() = default;

void SnippetsController::installCallbacks(ClipboardManager &clipboard,
                                          PasteStackController &pasteStack,
                                          PasteSimulator *pasteSimulator)
{
    QPointer<ClipboardManager> history(&clipboard);
    Pasteboard *pasteboard = &m_pasteboard;
    m_manager->didWritePasteboard = [history, pasteboard] {
        if (history)
            history->setChangeCount(pasteboard->changeCount());
    };
    QPointer<PasteStackController> stack(&pasteStack);
    QPointer<PasteSimulator> simulator(pasteSimulator);
    m_manager->willSimulatePaste = [stack, simulator] {
        if (simulator)
            simulator->notePastePosted();
        if (stack)
            stack->noteSimulatedPaste();
    };
}

} // namespace sw
