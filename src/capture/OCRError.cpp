/*
 * Builds each kind of error through a named function, as the constructor is private, and words it
 * for the user.
 */
#include "capture/OCRError.h"

namespace sw {

OCRError::OCRError(Case kind, PlatformError underlying)
    : m_case(kind)
    , m_underlying(std::move(underlying))
{
}

OCRError OCRError::recognitionFailed(PlatformError underlying)
{
    return {Case::RecognitionFailed, std::move(underlying)};
}

OCRError OCRError::screenCaptureFailed(PlatformError underlying)
{
    return {Case::ScreenCaptureFailed, std::move(underlying)};
}

OCRError OCRError::noTextFound()
{
    // No platform error lies behind this kind or invalidImage, so both carry an empty one.
    return {Case::NoTextFound, {}};
}

OCRError OCRError::invalidImage()
{
    return {Case::InvalidImage, {}};
}

QString OCRError::errorDescription() const
{
    // Used only by the two kinds that have an underlying error; the others leave it out of their
    // text.
    const QString errorType = QStringLiteral("\n\nError type: ") + m_underlying.typeName;
    switch (m_case) {
    case Case::RecognitionFailed:
        return QStringLiteral("Text recognition failed: ") + m_underlying.description + errorType;
    case Case::ScreenCaptureFailed:
        return QStringLiteral("Screen capture failed: ") + m_underlying.description + errorType +
               QStringLiteral("\n\nMake sure Stashwell has Screen Recording permission.");
    case Case::NoTextFound:
        return QStringLiteral("No text was found in the selected region. Make sure you're "
                              "selecting an area with visible text.");
    // Leaves the switch for the final return, so the function returns a text on every path without
    // a default label.
    case Case::InvalidImage:
        break;
    }
    return QStringLiteral(
        "Could not process the captured image. The screen capture may have failed.");
}

} // namespace sw
