#pragma once

#include "capture/OCRError.h"
#include "platform/TextRecognizer.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace sw {

class Scheduler;

// The outcome of a recognition: the text, or the error the alert shows.
struct OCRResult
{
    QString text;
    std::optional<OCRError> error;

    bool succeeded() const { return !error.has_value(); }
};

// Turns a picture into text: every line the recognizer finds, in reading order (top to bottom,
// left to right within a line), one line per text line, trimmed. Holds no state between calls;
// recognitions run on the scheduler's workers, several at once. Main thread only, except
// recognizeTextSync.
class OCRManager
{
public:
    using Completion = std::function<void(OCRResult)>;

    // Both outlive the manager.
    OCRManager(const TextRecognizer &recognizer, Scheduler &scheduler);

    // Returns at once; the completion runs once, on a later main-thread turn, unless context is
    // gone by then.
    void recognizeText(const QImage &image, const QObject *context, Completion completion);
    // The blocking work, for a worker thread.
    static OCRResult recognizeTextSync(const TextRecognizer &recognizer, const QImage &image);

    // Reading order: boxes whose bottom edges lie within 0.01 of the picture's height are one
    // line (left first); otherwise the higher one comes first. Not transitive, so the result is
    // that of a stable sort's own pairwise decisions.
    static bool readsBefore(const RecognizedLine &a, const RecognizedLine &b);
    static void sortInReadingOrder(QList<RecognizedLine> &lines);

private:
    const TextRecognizer &m_recognizer;
    Scheduler &m_scheduler;
};

} // namespace sw
