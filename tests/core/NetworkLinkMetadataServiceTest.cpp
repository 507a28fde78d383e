/*
 * Runs the link metadata service against a provider that records requests instead of answering
 * them, so a test decides when and how each fetch ends. A test asks through request(), completes
 * the recorded fetch by hand, then turns the scheduler with runPending(), because answers to
 * fetches arrive on a later turn. Address text therefore passes from service to provider, and the
 * result comes back through the service and the image store to the callback. The fixture holds the
 * store, the scheduler and the list of answers that all of this shares.
 */
#include "core/NetworkLinkMetadataService.h"
#include "core/LinkImageStore.h"
#include "platform/ImageUtils.h"
#include "platform/memory/ManualScheduler.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;
using test::pngBytes;

// A provider whose answers the test hands out.
class ScriptedProvider : public LinkMetadataProvider
{
public:
    // One recorded call. Keeping the completion lets a test answer fetches late, out of order or
    // not at all.
    struct Request
    {
        QUrl url;
        std::chrono::milliseconds timeout;
        Completion completion;
    };

    void fetch(const QUrl &url, std::chrono::milliseconds timeout, Completion completion) override
    {
        // The completion is stored and not run, so fetch() returns before any answer exists.
        requests.append({url, timeout, std::move(completion)});
    }

    QList<Request> requests;
};

// Builds a successful result, with an empty error text. Omitted pictures are empty byte arrays,
// which the service has to treat as absent rather than broken.
LinkMetadataResult page(std::optional<QString> title, QByteArray image = {}, QByteArray icon = {})
{
    return {LinkPageMetadata{std::move(title), std::move(image), std::move(icon)}, QString()};
}

class NetworkLinkMetadataServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so no test works with an
        // unusable directory.
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<LinkImageStore>(dir.path());
        auto owned = std::make_unique<ScriptedProvider>();
        // Taken before ownership moves to the service. The pointer is valid only while the service
        // lives.
        provider = owned.get();
        service = std::make_unique<NetworkLinkMetadataService>(std::move(owned), *store, scheduler);
    }

    // Requests the text and records what arrives, and whether it arrived before fetch returned.
    struct Answer
    {
        bool answered = false;
        bool beforeReturn = false;
        bool onMainThread = false;
        LinkMetadataPtr record;
    };
    std::shared_ptr<Answer> request(const QString &text)
    {
        auto answer = std::make_shared<Answer>();
        // Shared, not a local captured by reference: most answers come after this returned.
        auto returned = std::make_shared<bool>(false);
        // The callback shares ownership of the answer, but the log holds plain pointers, so a test
        // must keep the returned answer while it looks at the order.
        service->fetch(text, [answer, returned, log = &order](LinkMetadataPtr record) {
            answer->answered = true;
            // Still false while fetch() is running, so a callback made from inside it is recorded
            // as arriving before the return.
            answer->beforeReturn = !*returned;
            answer->onMainThread = QThread::currentThread() == qApp->thread();
            answer->record = std::move(record);
            log->append(answer.get());
        });
        *returned = true;
        return answer;
    }

    QTemporaryDir dir;
    // The service is built on the scheduler and the store, so both are declared before it and
    // destroyed after it.
    ManualScheduler scheduler;
    std::unique_ptr<LinkImageStore> store;
    ScriptedProvider *provider = nullptr;
    std::unique_ptr<NetworkLinkMetadataService> service;
    QList<Answer *> order;
};

TEST_F(NetworkLinkMetadataServiceTest, RequestsForOneAddressShareOneFetch)
{
    const auto first = request(QStringLiteral("https://example.com/a"));
    const auto other = request(QStringLiteral("https://example.com/b"));
    const auto second = request(QStringLiteral("https://example.com/a"));
    // Three requests for two addresses give two fetches: index 0 is /a and index 1 is /b.
    ASSERT_EQ(provider->requests.size(), 2);
    EXPECT_EQ(provider->requests[0].url, QUrl(QStringLiteral("https://example.com/a")));
    EXPECT_EQ(provider->requests[0].timeout, 5000ms);

    provider->requests[0].completion(page(QStringLiteral("Title A")));
    EXPECT_FALSE(first->answered); // on a later turn of the main queue
    scheduler.runPending();
    ASSERT_TRUE(first->answered && second->answered);
    // The fetch for /b has not been completed, so turning the queue must not answer it.
    EXPECT_FALSE(other->answered);
    // Callers waiting on one fetch are answered in the order in which they asked.
    EXPECT_EQ(order, (QList<Answer *>{first.get(), second.get()}));
    EXPECT_TRUE(first->onMainThread && second->onMainThread);
    EXPECT_EQ(first->record, second->record);
    EXPECT_EQ(first->record->title(), QStringLiteral("Title A"));
    EXPECT_EQ(first->record->url(), QUrl(QStringLiteral("https://example.com/a")));

    // Remembered for the run: answered at once, with the same object, without a fetch.
    const auto later = request(QStringLiteral("https://example.com/a"));
    EXPECT_TRUE(later->beforeReturn);
    EXPECT_EQ(later->record, first->record);
    EXPECT_EQ(provider->requests.size(), 2);
}

TEST_F(NetworkLinkMetadataServiceTest, TextThatIsNotAnAddressGetsNullAtOnce)
{
    // An empty text, a space in a text, a space in a host and a letter outside ASCII. The last one
    // takes two bytes, hence fromUtf8 below.
    for (const char *text : {"", "two words", "http://exa mple.com", "https://example.com/ü"}) {
        const auto answer = request(QString::fromUtf8(text));
        // A record that never came would be null too, so this check is what proves that the
        // callback ran.
        EXPECT_TRUE(answer->beforeReturn) << text;
        EXPECT_EQ(answer->record, nullptr) << text;
    }
    EXPECT_TRUE(provider->requests.isEmpty());
}

TEST_F(NetworkLinkMetadataServiceTest, FailureGivesEmptyRecordThatIsNotRemembered)
{
    const auto first = request(QStringLiteral("https://example.com/"));
    const auto second = request(QStringLiteral("https://example.com/"));
    provider->requests[0].completion(LinkMetadataResult::failure(QStringLiteral("timed out")));
    scheduler.runPending();
    // A failed fetch gives a record with just the address, unlike text that is no address, which
    // gives null.
    ASSERT_TRUE(first->record);
    EXPECT_EQ(first->record, second->record);
    EXPECT_EQ(first->record->url(), QUrl(QStringLiteral("https://example.com/")));
    EXPECT_FALSE(first->record->title().has_value());
    EXPECT_FALSE(first->record->hasImage());
    EXPECT_FALSE(first->record->hasIcon());

    const auto retry = request(QStringLiteral("https://example.com/"));
    EXPECT_FALSE(retry->answered);
    // The first two requests shared one fetch, so the retry makes the second.
    EXPECT_EQ(provider->requests.size(), 2);
}

TEST_F(NetworkLinkMetadataServiceTest, OnlyWebAddressesAreFetched)
{
    // These texts are accepted as addresses, so they get an empty record and not null, but their
    // scheme, or the lack of one, keeps them from the provider.
    for (const char *text : {"file:///etc/passwd", "file://localhost/etc/passwd",
                             "ftp://example.com/x", "example.com/path", "mailto:a@example.com"}) {
        const QString address = QString::fromLatin1(text);
        const auto answer = request(address);
        // Even without a fetch the answer waits for the next turn of the queue.
        EXPECT_FALSE(answer->answered) << text;
        scheduler.runPending();
        ASSERT_TRUE(answer->record) << text;
        EXPECT_EQ(answer->record->url().toString(), address);
        EXPECT_FALSE(answer->record->title() || answer->record->hasImage() ||
                     answer->record->hasIcon())
            << text;
    }
    EXPECT_TRUE(provider->requests.isEmpty());
}

TEST_F(NetworkLinkMetadataServiceTest, PicturesAreScaledEncodedAndStored)
{
    struct Case
    {
        const char *url;
        QByteArray image, icon;
        bool hasImage, hasIcon;
        QSize imageSize, iconSize;
    };
    const auto png = [](int width, int height) { return pngBytes(width, height); };
    // Pictures are reduced to fit 640 pixels and icons to fit 128, keeping proportions: 1600 × 800
    // becomes 640 × 320. Smaller ones keep their size. Undecodable bytes lose that one picture and
    // leave the other alone.
    const QList<Case> cases = {
        {"https://a.example/", png(1600, 800), png(300, 300), true, true, {640, 320}, {128, 128}},
        {"https://b.example/", png(200, 100), png(16, 16), true, true, {200, 100}, {16, 16}},
        {"https://c.example/", "not a picture", png(64, 64), false, true, {}, {64, 64}},
        {"https://d.example/", png(64, 64), "\x89PNG broken", true, false, {64, 64}, {}},
        {"https://e.example/", {}, {}, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        const auto answer = request(url.toString());
        // Earlier cases leave their requests in the list, so the current one is the last.
        provider->requests.last().completion(page(QStringLiteral("Page"), c.image, c.icon));
        scheduler.runPending();
        ASSERT_TRUE(answer->record) << c.url;
        EXPECT_EQ(answer->record->title(), QStringLiteral("Page"));
        EXPECT_EQ(answer->record->hasImage(), c.hasImage) << c.url;
        EXPECT_EQ(answer->record->hasIcon(), c.hasIcon) << c.url;
        // A file must exist exactly when the record claims the picture, so a broken one leaves
        // nothing on disk.
        EXPECT_EQ(QFile::exists(store->imagePath(url)), c.hasImage) << c.url;
        EXPECT_EQ(QFile::exists(store->iconPath(url)), c.hasIcon) << c.url;
        if (c.hasImage) {
            QFile file(store->imagePath(url));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_TRUE(ImageUtils::hasJPEGSignature(bytes)) << c.url;
            // The size is read from the stored bytes first and then through the record, which
            // covers both writing and loading.
            EXPECT_EQ(ImageUtils::pixelSize(bytes), c.imageSize) << c.url;
            EXPECT_EQ(answer->record->image(*store).size(), c.imageSize) << c.url;
        }
        if (c.hasIcon) {
            QFile file(store->iconPath(url));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_TRUE(ImageUtils::hasPNGSignature(bytes)) << c.url;
            EXPECT_EQ(ImageUtils::pixelSize(bytes), c.iconSize) << c.url;
        }
        // Every success is remembered, with or without pictures.
        EXPECT_EQ(request(url.toString())->record, answer->record) << c.url;
    }
    // Each address was asked for twice but fetched once.
    EXPECT_EQ(provider->requests.size(), cases.size());
}

TEST_F(NetworkLinkMetadataServiceTest, TransparentPictureIsFlattenedOnWhite)
{
    // JPEG has no alpha channel. The source is black with zero alpha, so dropping the alpha
    // without painting white below would give a black picture. At 40 pixels it is under the limit
    // of 640 and is not scaled.
    const QByteArray jpeg = NetworkLinkMetadataService::downscaledImageData(
        pngBytes(40, 40, 0x00000000), NetworkLinkMetadataService::ImageEncoding::JPEG, 640);
    const QImage decoded = ImageUtils::decode(jpeg);
    ASSERT_FALSE(decoded.isNull());
    // Pure white is 255; the margin allows for JPEG loss.
    EXPECT_GT(qGray(decoded.pixel(20, 20)), 245);
}

TEST_F(NetworkLinkMetadataServiceTest, AnswersAfterTheServiceIsGoneAreDropped)
{
    const auto answer = request(QStringLiteral("https://example.com/"));
    // Completed before the service goes, so the answer is already under way when its owner is
    // destroyed.
    provider->requests[0].completion(page(QStringLiteral("T"), pngBytes(10, 10)));
    // This also destroys the provider, so the fixture's pointer must not be used from here on.
    service.reset();
    scheduler.runPending();
    EXPECT_FALSE(answer->answered);
}

} // namespace
} // namespace sw
