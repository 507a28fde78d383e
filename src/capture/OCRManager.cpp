/*
 * Recognizes text on a worker, orders and joins the lines there, and hands the result back through
 * the scheduler.
 */
#include "capture/OCRManager.h"

#include "platform/Scheduler.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sw {

OCRManager::OCRManager(const TextRecognizer &recognizer, Scheduler &scheduler)
    : m_recognizer(recognizer)
    , m_scheduler(scheduler)
{
}

void OCRManager::recognizeText(const QImage &image, const QObject *context, Completion completion)
{
    // The work captures the recognizer's address and its own QImage, not this, so it does not
    // touch the manager while running.
    const TextRecognizer *recognizer = &m_recognizer;
    m_scheduler.background([recognizer, image] { return recognizeTextSync(*recognizer, image); },
                           context,
                           [completion = std::move(completion)](OCRResult result) {
                               if (completion)
                                   completion(std::move(result));
                           });
}

OCRResult OCRManager::recognizeTextSync(const TextRecognizer &recognizer, const QImage &image)
{
    if (image.isNull())
        return {{}, OCRError::invalidImage()};
    TextRecognizer::Result found = recognizer.recognize(image);
    if (found.error)
        return {{}, OCRError::recognitionFailed(*found.error)};
    sortInReadingOrder(found.lines);
    QStringList lines;
    for (const RecognizedLine &line : found.lines) {
        if (!line.text.isEmpty())
            lines.append(line.text);
    }
    // Trimming after the join means lines of nothing but spaces also end as noTextFound. Only the
    // ends of the whole text are trimmed.
    const QString text = lines.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        return {{}, OCRError::noTextFound()};
    return {text, std::nullopt};
}

bool OCRManager::readsBefore(const RecognizedLine &a, const RecognizedLine &b)
{
    // Here y grows upward: a box at 0.80 comes before one at 0.60. Boxes at 0.800 and 0.805 differ
    // by less than 0.01, so their left edges decide.
    const QRectF &boxA = a.boundingBox;
    const QRectF &boxB = b.boundingBox;
    // In the bottom-left form a box's top() is its lowest y.
    if (std::abs(boxA.top() - boxB.top()) < 0.01)
        return boxA.left() < boxB.left();
    return boxA.top() > boxB.top();
}

void OCRManager::sortInReadingOrder(QList<RecognizedLine> &lines)
{
    std::stable_sort(lines.begin(), lines.end(), &OCRManager::readsBefore);
}

} // namespace sw
