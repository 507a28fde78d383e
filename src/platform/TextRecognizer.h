#pragma once

#include "platform/PlatformError.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace sw {

// One line of text found in a picture.
struct RecognizedLine
{
    QString text;
    // Normalised to the picture (0 to 1), origin at the bottom-left corner, y upwards.
    QRectF boundingBox;
};

// Finds lines of text in pictures. recognize() blocks for as long as recognition takes (bounded:
// a hung engine ends in an error) and is safe from any thread, several at once; never call it on
// the main thread.
class TextRecognizer
{
public:
    struct Result
    {
        // In the engine's order; empty when nothing was found.
        QList<RecognizedLine> lines;
        std::optional<PlatformError> error;
    };

    virtual ~TextRecognizer() = default;
    virtual Result recognize(const QImage &image) const = 0;
};

} // namespace sw
