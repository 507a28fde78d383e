#pragma once

#include "platform/PlatformError.h"

#include <QString>

namespace sw {

// The error of the text-capture road, shown in the "OCR Failed" alert.
class OCRError
{
public:
    enum class Case { RecognitionFailed, ScreenCaptureFailed, NoTextFound, InvalidImage };

    static OCRError recognitionFailed(PlatformError underlying);
    static OCRError screenCaptureFailed(PlatformError underlying);
    static OCRError noTextFound();
    static OCRError invalidImage();

    Case kind() const { return m_case; }
    const PlatformError &underlying() const { return m_underlying; }
    // The text the alert shows.
    QString errorDescription() const;

private:
    OCRError(Case kind, PlatformError underlying);

    Case m_case;
    PlatformError m_underlying;
};

} // namespace sw
