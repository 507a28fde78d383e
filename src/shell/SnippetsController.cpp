#include "shell/SnippetsController.h"

#include "platform/PlatformServices.h"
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

SnippetsController::~SnippetsController() = default;

void SnippetsController::installCallbacks(PasteStackController &pasteStack)
{
    QPointer<PasteStackController> stack(&pasteStack);
    m_manager->willSimulatePaste = [stack] {
        if (stack)
            stack->noteSimulatedPaste();
    };
}

} // namespace sw
