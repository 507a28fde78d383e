/*
 * Recognises the text in a picture with Tesseract, which is loaded from a separate module when
 * first needed. recognize() goes through fixed stages: find and read the English language data,
 * get the module's entry, enlarge a grey copy of the picture, and run the engine on it. A stage
 * that fails ends the call with a described error. The loaded entry is shared by the whole
 * process; the data file is read anew for each call that gets that far.
 */
#include "platform/tesseract/TesseractTextRecognizer.h"

#include "platform/BlobFile.h"
#include "platform/Log.h"
#include "platform/tesseract/TesseractEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace sw {

namespace {

const QString ErrorType = QStringLiteral("TesseractError");
// 64 MiB; the same limit goes into the read and into the wording of its error.
constexpr qint64 MaxLanguageDataBytes = 64 * 1024 * 1024;

TextRecognizer::Result failure(const QString &description)
{
    return {{}, PlatformError{ErrorType, description}};
}

// The order is the order of search, and the first match wins. A configured folder replaces the
// others entirely, so there is no fallback when it lacks the data. The variable may name the data
// folder or its parent, hence two entries.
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

// The module's entry, loaded once per process on the first recognition; null when the module
// is missing or broken (one log line).
TesseractEngine::Recognize engine()
{
    // A static local is initialised once even when several threads arrive together. Failure is
    // kept as well: after a null result the module is not tried again in this process. The pointer
    // stays valid after library goes out of scope, because destroying a QLibrary does not unload
    // it.
    static const TesseractEngine::Recognize loaded = [] {
        // Only the program's own folder is searched: a module found anywhere else would run
        // someone else's code.
        QLibrary library(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/libstashwell_tesseract.so"));
        auto recognize = library.load() ? reinterpret_cast<TesseractEngine::Recognize>(
                                              library.resolve(TesseractEngine::RecognizeSymbol))
                                        : nullptr;
        if (!recognize)
            logLine(QStringLiteral("[TesseractTextRecognizer] Tesseract could not be loaded: %1")
                        .arg(library.errorString()));
        return recognize;
    }();
    return loaded;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(QString dataFolder,
                                                 std::chrono::milliseconds deadline)
    : m_dataFolder(std::move(dataFolder))
    , m_deadline(deadline)
{
}

// Returns an empty string when no folder has the file; a directory of that name does not count.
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

    // Asked for only after the data has been read, so the module is not loaded when there is
    // nothing to run it with.
    const TesseractEngine::Recognize run = engine();
    if (!run)
        return failure(QStringLiteral("Tesseract could not be loaded."));

    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(image.width() * UpscaleFactor, image.height() * UpscaleFactor,
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Qt returns a null image when it cannot allocate one, and that must not reach the engine.
    if (grey.isNull())
        return failure(QStringLiteral("There is not enough memory to prepare the picture."));
    Result result;
    // Screen pixels at three times their size read like a 288 dpi print.
    switch (run(data.bytes, grey, 96 * UpscaleFactor, int(m_deadline.count()), result.lines)) {
    case TesseractEngine::Outcome::Recognized:
        return result;
    case TesseractEngine::Outcome::DataUnusable:
        return failure(QStringLiteral("Tesseract could not load %1.").arg(path));
    case TesseractEngine::Outcome::DeadlineExceeded:
        // Dividing by 1000.0 keeps fractions: 2500 ms is reported as 2.5 s.
        return failure(
            QStringLiteral("Recognition took longer than %1 s.").arg(m_deadline.count() / 1000.0));
    case TesseractEngine::Outcome::Failed:
        break;
    }
    return failure(QStringLiteral("Tesseract could not recognise the picture."));
}

} // namespace sw
