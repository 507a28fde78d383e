// Recognition of a 600 × 200 pixel crop of screen text with Tesseract (on a worker in the
// program; timed here on the calling thread). Linked with the program's backend, hence "X11".
#include "capture/OCRManager.h"
#include "platform/tesseract/TesseractTextRecognizer.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Draws dark text on a near-white ground, with baselines at y = 40, 80, 120 and 160, so all four
// lines fit the height of 200.
QImage textCrop()
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the glyphs the same whatever the screen's resolution setting.
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    const char *lines[] = {"The quick brown fox jumps over the lazy dog.",
                           "Screenshots and text recognition turn the screen into items.",
                           "Hello OCR 123, and a few more words on a line of their own.",
                           "Lines come out in reading order, one per text line."};
    for (int i = 0; i < 4; ++i)
        painter.drawText(QPoint(12, 40 + 40 * i), QString::fromLatin1(lines[i]));
    return image;
}

void BM_RecognizeTextCrop(benchmark::State &state)
{
    // Without language data there is nothing to measure, so the benchmark reports the reason and
    // leaves before the loop.
    if (sw::TesseractTextRecognizer::findLanguageData().isEmpty()) {
        state.SkipWithError("Tesseract's English data is missing (tesseract-ocr-eng)");
        return;
    }
    // The recognizer and the image are made once, outside the timed loop, and serve all five
    // iterations.
    const sw::TesseractTextRecognizer recognizer;
    const QImage image = textCrop();
    for (auto _ : state) {
        const sw::OCRResult result = sw::OCRManager::recognizeTextSync(recognizer, image);
        benchmark::DoNotOptimize(result.text);
    }
}
BENCHMARK(BM_RecognizeTextCrop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
