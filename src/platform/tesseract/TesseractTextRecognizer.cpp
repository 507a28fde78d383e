#include "platform/tesseract/TesseractTextRecognizer.h"

#include "platform/BlobFile.h"

#include <QFileInfo>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <memory>

namespace sw {

namespace {

const QString ErrorType = QStringLiteral("TesseractError");
constexpr qint64 MaxLanguageDataBytes = 64 * 1024 * 1024;

TextRecognizer::Result failure(const QString &description)
{
    return {{}, PlatformError{ErrorType, description}};
}

QStringList dataFolders(const QString &configured)
{
    if (!configured.isEmpty())
        return {configured};
    QStringList folders;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        folders << prefix << prefix + QStringLiteral("/tessdata");
    folders << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
            << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
            << QStringLiteral("/usr/share/tessdata");
    return folders;
}

struct EndApi
{
    void operator()(tesseract::TessBaseAPI *api) const
    {
        api->End();
        delete api;
    }
};

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(QString dataFolder,
                                                 std::chrono::milliseconds deadline)
    : m_dataFolder(std::move(dataFolder))
    , m_deadline(deadline)
{
}

QString TesseractTextRecognizer::findLanguageData(const QString &dataFolder)
{
    for (const QString &folder : dataFolders(dataFolder)) {
        const QString path = folder + QStringLiteral("/eng.traineddata");
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

TextRecognizer::Result TesseractTextRecognizer::recognize(const QImage &image) const
{
    if (image.isNull())
        return failure(QStringLiteral("The picture is empty."));
    const QString path = findLanguageData(m_dataFolder);
    if (path.isEmpty())
        return failure(QStringLiteral("The English language data of Tesseract is not installed "
                                      "(package tesseract-ocr-eng)."));
    const BlobFile::ReadResult data = BlobFile::read(path, MaxLanguageDataBytes);
    if (!data.ok())
        return failure(
            QStringLiteral("Cannot read %1: %2").arg(path, data.reason(MaxLanguageDataBytes)));

    // One thread per recognition: Tesseract asks OpenMP for a fixed team in places, whose
    // spinning helpers make recognition many times slower on a busy machine (measured 13 s
    // instead of 0.4 s), and recognitions already run side by side on the workers. No parallel
    // region may be active, process-wide (nothing else here uses OpenMP).
    omp_set_max_active_levels(0);
    std::unique_ptr<tesseract::TessBaseAPI, EndApi> api(new tesseract::TessBaseAPI);
    if (api->Init(data.bytes.constData(), int(data.bytes.size()), "eng", tesseract::OEM_LSTM_ONLY,
                  nullptr, 0, nullptr, nullptr, false, nullptr) != 0)
        return failure(QStringLiteral("Tesseract could not load %1.").arg(path));
    api->SetVariable("debug_file", "/dev/null");
    api->SetPageSegMode(tesseract::PSM_AUTO);

    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(image.width() * UpscaleFactor, image.height() * UpscaleFactor,
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grey.isNull())
        return failure(QStringLiteral("There is not enough memory to prepare the picture."));
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    // Screen pixels at three times their size read like a 288 dpi print.
    api->SetSourceResolution(96 * UpscaleFactor);

    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int32_t(m_deadline.count()));
    if (api->Recognize(&monitor) != 0) {
        if (monitor.deadline_exceeded())
            return failure(QStringLiteral("Recognition took longer than %1 s.")
                               .arg(m_deadline.count() / 1000.0));
        return failure(QStringLiteral("Tesseract could not recognise the picture."));
    }

    Result result;
    const double width = grey.width();
    const double height = grey.height();
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (!it)
        return result;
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
        result.lines.append({text, box});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return result;
}

} // namespace sw
