#pragma once

#include "platform/TextRecognizer.h"

#include <QString>

#include <chrono>

namespace sw {

// Text recognition with Tesseract 5's LSTM engine and its English data. Screen text is small, so
// the picture is turned grey and scaled up three times first; lines come from the text-line
// iterator, their boxes turned into the normalised bottom-left form. The language data is read
// into memory as a regular file of bounded size (a pipe in its place cannot block a worker), and
// recognition stops at a deadline. Tesseract itself is a module beside the program, loaded with
// the first recognition (see TesseractEngine.h). Safe from any thread, several at once: each call
// has its own engine.
class TesseractTextRecognizer : public TextRecognizer
{
public:
    static constexpr int UpscaleFactor = 3;
    static constexpr std::chrono::milliseconds DefaultDeadline{20000};

    // An empty folder looks in TESSDATA_PREFIX, then where Debian installs the data.
    explicit TesseractTextRecognizer(QString dataFolder = {},
                                     std::chrono::milliseconds deadline = DefaultDeadline);

    // The English data file that would be used; empty when there is none.
    static QString findLanguageData(const QString &dataFolder = {});

    Result recognize(const QImage &image) const override;

private:
    QString m_dataFolder;
    std::chrono::milliseconds m_deadline;
};

} // namespace sw
