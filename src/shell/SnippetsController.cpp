/*
 * Creates the snippet manager from the platform's services and hooks into its simulated pastes,
 * telling the paste simulator first and then the paste stack.
 */
#include "shell/SnippetsController.h"

#include "platform/PlatformServices.h"
#include "shell/PasteSimulator.h"
#include "shell/PasteStackController.h"
#include "snippets/SnippetManager.h"

#include <QPointer>

namespace sw {

SnippetsController::SnippetsController(const PlatformServices &platform)
    : m_manager(std::make_unique<SnippetManager>(SnippetServices{
          platform.defaults, platform.scheduler, platform.pasteboard, platform.keystrokes,
          platform.globalEvents, platform.passwordFields, &platform.clock}))
{
}

// Defined here because unique_ptr needs the complete SnippetManager type to delete it.
SnippetsController::~SnippetsController() = default;

void SnippetsController::installCallbacks(PasteStackController &pasteStack,
                                          PasteSimulator *pasteSimulator)
{
    // Held weakly, as the manager may outlast both; a null simulator is simply skipped.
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
