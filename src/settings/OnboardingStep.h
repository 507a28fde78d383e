#pragma once

#include <QString>

#include <array>
#include <optional>

namespace sw {

// The guide's steps; their order is the order of the guide.
enum class OnboardingStep {
    Permissions = 0,
    Shortcut = 1,
    Done = 2,
};

inline constexpr std::array<OnboardingStep, 3> allOnboardingSteps{
    OnboardingStep::Permissions, OnboardingStep::Shortcut, OnboardingStep::Done};

// The step with this raw value; none outside 0 to 2.
std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue);
inline int rawValue(OnboardingStep step)
{
    return int(step);
}

// What the rail shows for the step.
QString railTitle(OnboardingStep step);
QString railSubtitle(OnboardingStep step);

} // namespace sw
