/*
 * Converts raw numbers to guide steps and gives each step its rail texts.
 */
#include "settings/OnboardingStep.h"

namespace sw {

std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue)
{
    // Checked before the cast, which would not reject a number without a step. It relies on the
    // steps being numbered from 0 without gaps.
    if (rawValue < 0 || rawValue >= int(allOnboardingSteps.size()))
        return std::nullopt;
    return OnboardingStep(rawValue);
}

QString railTitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::Permissions:
        return QStringLiteral("Permissions");
    case OnboardingStep::Shortcut:
        return QStringLiteral("Your shortcut");
    case OnboardingStep::Done:
        return QStringLiteral("All set");
    }
    // Reached only by a value that is no named step; without a default case, compilers can warn
    // when a new step lacks a title.
    return {};
}

QString railSubtitle(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::Permissions:
        return QStringLiteral("Let Stashwell paste for you");
    case OnboardingStep::Shortcut:
        return QStringLiteral("Learn the one that matters");
    case OnboardingStep::Done:
        return QStringLiteral("Everything else");
    }
    return {};
}

} // namespace sw
