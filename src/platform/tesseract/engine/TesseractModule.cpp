// The Tesseract module: the only code that links Tesseract, loaded on the first recognition.
#include "platform/tesseract/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <memory>

namespace {

using sw::TesseractEngine::Outcome;

struct EndApi
{
    void operator()(tesseract::TessBaseAPI *api) const
    {
        api->End();
        delete api;
    }
};

Outcome recognize(const QByteArray &languageData, const QImage &grey, int sourceDpi, int deadlineMs,
                  QList<sw::RecognizedLine> &lines)
{
    // One thread per recognition: Tesseract asks OpenMP for a fixed team in places, whose
    // spinning helpers make recognition many times slower on a busy machine (measured 13 s
    // instead of 0.4 s), and recognitions already run side by side on the workers. No parallel
    // region may be active, process-wide (nothing else here uses OpenMP).
    omp_set_max_active_levels(0);
    std::unique_ptr<tesseract::TessBaseAPI, EndApi> api(new tesseract::TessBaseAPI);
    if (api->Init(languageData.constData(), int(languageData.size()), "eng",
                  tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, false, nullptr) != 0)
        return Outcome::DataUnusable;
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_AUTO);
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api->SetSourceResolution(sourceDpi);

    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int32_t(deadlineMs));
    if (api->Recognize(&monitor) != 0)
        return monitor.deadline_exceeded() ? Outcome::DeadlineExceeded : Outcome::Failed;

    const double width = grey.width();
    const double height = grey.height();
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it)
        return Outcome::Recognized;
    do {
        const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (!utf8)
            continue;
        const QString text = QString::fromUtf8(utf8.get()).trimmed();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (text.isEmpty() ||
            !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        // Tesseract counts from the top; the box's minY is its bottom edge seen from below.
        const QRectF box(left / width, 1.0 - bottom / height, (right - left) / width,
                         (bottom - top) / height);
        lines.append({text, box});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return Outcome::Recognized;
}

} // namespace

extern "C" Q_DECL_EXPORT Outcome stashwell_tesseract_recognize(const QByteArray &languageData,
                                                               const QImage &grey, int sourceDpi,
                                                               int deadlineMs,
                                                               QList<sw::RecognizedLine> &lines)
{
    return recognize(languageData, grey, sourceDpi, deadlineMs, lines);
}
