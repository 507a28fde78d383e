/*
 * Checks how recognised lines become one text, how failures become errors, and when the result is
 * delivered. The recogniser is an in-memory one that returns the lines or the error a test has
 * set, so no real engine runs. Most tests call the synchronous function, largely through
 * recognise(); the last two go through an OCRManager with a ManualScheduler, where a completion
 * waits until the test runs the pending work.
 */
#include "capture/OCRManager.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryTextRecognizer.h"

#include <QObject>
#include <gtest/gtest.h>

namespace sw {
namespace {

// A line at (x, y) of the normalised bottom-left form.
RecognizedLine line(const QString &text, qreal x, qreal y)
{
    // Every box has the same size, so the order depends on x and y alone.
    return {text, QRectF(x, y, 0.1, 0.05)};
}

// The content is irrelevant, since the recogniser's answer is set beforehand; the image just must
// not be null.
QImage picture()
{
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

OCRResult recognise(const QList<RecognizedLine> &lines)
{
    MemoryTextRecognizer recognizer;
    recognizer.setLines(lines);
    return OCRManager::recognizeTextSync(recognizer, picture());
}

TEST(OCRManagerTest, LinesComeInReadingOrder)
{
    struct Case
    {
        const char *name;
        QList<RecognizedLine> lines;
        QString expected;
    };
    // y grows upward here, so the larger y is read first. Bottoms at 0.500 and 0.505 differ by
    // less than 0.01 and count as one line, where x decides: 0.1 comes before 0.6. Such neighbours
    // are still joined by a line break, not a space. The last row needs a stable order for boxes
    // that compare equal.
    const QList<Case> cases = {
        {"bottoms 0.005 apart are one line, left first",
         {line("right", 0.6, 0.500), line("left", 0.1, 0.505)},
         "left\nright"},
        {"bottoms 0.02 apart: the higher first, though to the right",
         {line("lower", 0.1, 0.50), line("higher", 0.7, 0.52)},
         "higher\nlower"},
        {"bottoms exactly 0.01 apart are two lines",
         {line("lower", 0.1, 0.50), line("upper", 0.5, 0.51)},
         "upper\nlower"},
        {"top to bottom over three lines",
         {line("c", 0.1, 0.1), line("a", 0.1, 0.9), line("b", 0.1, 0.5)},
         "a\nb\nc"},
        {"equal boxes keep the engine's order",
         {line("first", 0.2, 0.5), line("second", 0.2, 0.5)},
         "first\nsecond"},
    };
    for (const Case &c : cases) {
        const OCRResult result = recognise(c.lines);
        ASSERT_TRUE(result.succeeded()) << c.name;
        EXPECT_EQ(result.text, c.expected) << c.name;
    }
}

// Trimming applies to the joined text, not to each line: the space after "hello" survives because
// it is inside the text, while the outer ones go. The empty line leaves no blank line behind.
TEST(OCRManagerTest, TextIsTrimmedAndEmptyLinesAddNothing)
{
    EXPECT_EQ(
        recognise({line("  hello ", 0.1, 0.9), line("", 0.1, 0.5), line("world  ", 0.1, 0.1)}).text,
        QStringLiteral("hello \nworld"));
    // Text that is empty after trimming is reported as an error, just like no lines at all.
    const OCRResult blank = recognise({line("   ", 0.1, 0.5)});
    ASSERT_FALSE(blank.succeeded());
    EXPECT_EQ(blank.error->kind(), OCRError::Case::NoTextFound);
    EXPECT_EQ(recognise({}).error->kind(), OCRError::Case::NoTextFound);
}

TEST(OCRManagerTest, FailuresBecomeTheirErrors)
{
    MemoryTextRecognizer recognizer;
    const OCRResult invalid = OCRManager::recognizeTextSync(recognizer, QImage());
    EXPECT_EQ(invalid.error->kind(), OCRError::Case::InvalidImage);
    // The recogniser records the pictures it is given, so an empty list shows that the null image
    // was turned away before reaching it.
    EXPECT_TRUE(recognizer.images().isEmpty()) << "no recognition for an empty picture";

    // The first string is the error's type and the second its description; the message below shows
    // the description first.
    recognizer.setError({QStringLiteral("TesseractError"), QStringLiteral("engine broke")});
    const OCRResult failed = OCRManager::recognizeTextSync(recognizer, picture());
    ASSERT_EQ(failed.error->kind(), OCRError::Case::RecognitionFailed);
    EXPECT_EQ(
        failed.error->errorDescription(),
        QStringLiteral("Text recognition failed: engine broke\n\nError type: TesseractError"));
}

// The capture error takes over the platform's description and type and adds a hint about
// permission. The other two are fixed texts.
TEST(OCRManagerTest, ErrorTexts)
{
    const PlatformError grab{QStringLiteral("X11ScreenGrabError"), QStringLiteral("no pixels")};
    EXPECT_EQ(OCRError::screenCaptureFailed(grab).errorDescription(),
              QStringLiteral("Screen capture failed: no pixels\n\nError type: X11ScreenGrabError"
                             "\n\nMake sure Stashwell has Screen Recording permission."));
    EXPECT_EQ(OCRError::noTextFound().errorDescription(),
              QStringLiteral("No text was found in the selected region. Make sure you're selecting "
                             "an area with visible text."));
    EXPECT_EQ(OCRError::invalidImage().errorDescription(),
              QStringLiteral("Could not process the captured image. The screen capture may have "
                             "failed."));
}

// The null picture could be refused at once, yet its completion is deferred like the other.
// Callers can thus rely on never being called back from inside recognizeText(), and results arrive
// in the order of the calls.
TEST(OCRManagerTest, CompletionComesOnALaterTurnEvenForAnEmptyPicture)
{
    ManualScheduler scheduler;
    MemoryTextRecognizer recognizer;
    recognizer.setLines({line("hi", 0, 0)});
    OCRManager manager(recognizer, scheduler);
    QObject context;
    QList<OCRResult> results;
    manager.recognizeText(QImage(), &context, [&](OCRResult r) { results.append(r); });
    manager.recognizeText(picture(), &context, [&](OCRResult r) { results.append(r); });
    EXPECT_TRUE(results.isEmpty());
    scheduler.runPending();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].error->kind(), OCRError::Case::InvalidImage);
    EXPECT_EQ(results[1].text, QStringLiteral("hi"));
}

// The context object dies after the request but before the pending work runs. Its lifetime guards
// the completion, which may hold references that are no longer valid by then.
TEST(OCRManagerTest, CompletionIsDroppedWhenItsReceiverIsGone)
{
    ManualScheduler scheduler;
    MemoryTextRecognizer recognizer;
    recognizer.setLines({line("hi", 0, 0)});
    OCRManager manager(recognizer, scheduler);
    bool called = false;
    {
        QObject context;
        manager.recognizeText(picture(), &context, [&](OCRResult) { called = true; });
    }
    scheduler.runPending();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace sw
