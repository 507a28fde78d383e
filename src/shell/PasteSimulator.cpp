/*
 * Posts a paste keystroke when the poster is trusted, and otherwise shows an alert at most once
 * per object. A flag marks the time just after a paste.
 */
#include "shell/PasteSimulator.h"

#include "platform/KeystrokePoster.h"
#include "platform/Scheduler.h"

#include <chrono>

namespace sw {
namespace {

constexpr std::chrono::milliseconds SimulatingPasteFor{500};

} // namespace

PasteSimulator::PasteSimulator(KeystrokePoster &poster, Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_poster(poster)
    , m_scheduler(scheduler)
    , m_presentAlert(&PastePermissionAlert::run)
{
}

void PasteSimulator::simulatePaste()
{
    if (!m_poster.isTrusted()) {
        showPastePermissionAlert();
        return;
    }
    // Raised before posting, so the flag already holds when the keystroke arrives.
    notePastePosted();
    m_poster.postPaste();
}

void PasteSimulator::notePastePosted()
{
    // With pastes at 0 and 300 ms, the flag clears at 500 ms.
    m_isSimulatingPaste = true;
    // Each paste schedules its own reset; the earliest one clears the flag.
    m_scheduler.after(SimulatingPasteFor, this, [this] { m_isSimulatingPaste = false; });
}

void PasteSimulator::showPastePermissionAlert()
{
    if (m_hasWarnedAboutPastePermission)
        return;
    // Set before the modal alert runs, so a paste arriving meanwhile cannot open another.
    m_hasWarnedAboutPastePermission = true;
    if (!m_presentAlert)
        return;
    if (m_presentAlert() == PastePermissionAlert::Choice::OpenSystemSettings &&
        m_openSystemSettings)
        m_openSystemSettings();
}

} // namespace sw
