// Recognition with the real Tesseract engine and its English data (tesseract-ocr-eng).
#include "platform/tesseract/TesseractTextRecognizer.h"

#include <QFont>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sw {
namespace {

// Dark text on a light background, as a screen shows it.
QImage renderedText(const QStringList &lines, int pixelSize = 28)
{
    // Baselines lie 60 pixels apart from y = 60, so two lines sit at 60 and 120 in a picture 200
    // high.
    QImage image(600, 80 + 60 * int(lines.size()), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, which could be read as marks.
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixels rather than points keep the text the same size whatever the screen's resolution.
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(30, 60 + 60 * i), lines.at(i));
    return image;
}

class TesseractTextRecognizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test's body from running, so a machine without the data
        // reports a skip and not a failure.
        if (TesseractTextRecognizer::findLanguageData().isEmpty())
            GTEST_SKIP() << "Tesseract's English data is missing: install tesseract-ocr-eng";
    }
};

TEST_F(TesseractTextRecognizerTest, FindsTheLinesOfARenderedText)
{
    const TextRecognizer::Result result = TesseractTextRecognizer().recognize(
        renderedText({QStringLiteral("Hello OCR 123"), QStringLiteral("Second line here")}));
    ASSERT_FALSE(result.error) << result.error->description.toStdString();
    // Must hold before the lines are indexed below.
    ASSERT_EQ(result.lines.size(), 2);
    EXPECT_EQ(result.lines[0].text, QStringLiteral("Hello OCR 123"));
    EXPECT_EQ(result.lines[1].text, QStringLiteral("Second line here"));
    // Normalised, bottom-left origin: the first line lies higher.
    for (const RecognizedLine &line : result.lines) {
        EXPECT_GE(line.boundingBox.left(), 0.0);
        EXPECT_LE(line.boundingBox.right(), 1.0);
        EXPECT_GT(line.boundingBox.height(), 0.0);
    }
    // With y growing upwards the higher line has the larger value, the reverse of Qt's usual
    // coordinates.
    EXPECT_GT(result.lines[0].boundingBox.top(), result.lines[1].boundingBox.top());
}

TEST_F(TesseractTextRecognizerTest, AnEmptyPictureHasNoLines)
{
    QImage blank(300, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const TextRecognizer::Result result = TesseractTextRecognizer().recognize(blank);
    // Finding nothing is a success with an empty list; the error is kept for recognition that
    // could not run.
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.lines.isEmpty());
}

// A plain TEST outside the fixture, so it also runs where the English data is not installed: it
// brings its own data folder.
TEST(TesseractTextRecognizerErrors, MissingOrUnusableDataIsAnError)
{
    QTemporaryDir empty;
    const TextRecognizer::Result missing =
        TesseractTextRecognizer(empty.path()).recognize(renderedText({QStringLiteral("x")}));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->typeName, QStringLiteral("TesseractError"));

    // A pipe where the data should be is refused, not read forever.
    const QString fifo = empty.filePath(QStringLiteral("eng.traineddata"));
    // Made only after the first check, which needs the folder to be empty.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const TextRecognizer::Result pipe =
        TesseractTextRecognizer(empty.path()).recognize(renderedText({QStringLiteral("x")}));
    EXPECT_TRUE(pipe.error);
}

} // namespace
} // namespace sw
