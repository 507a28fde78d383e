/*
 * Sets up a running clipboard manager with pinboards, and hands tests a fresh PreviewServices that
 * points into the fixture, so a view built from it must be gone before TearDown.
 */
#pragma once

#include "core/PinboardManager.h"
#include "preview/PreviewServices.h"
#include "support/CoreFixture.h"

namespace sw::test {

// A clipboard manager with stores, pinboards and settings, and the preview's services over them.
class PreviewFixture : public CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        startManager();
        // Takes *defaults by dereference, so it can only follow the base set-up.
        pinboards = std::make_unique<PinboardManager>(*defaults);
    }

    void TearDown() override
    {
        // Widgets waiting in deleteLater may still point to the pinboards or stores, so they go
        // first, while those exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pinboards.reset();
        CoreFixture::TearDown();
    }

    PreviewServices services()
    {
        // Built anew for each call: a test may change its copy without touching another view's.
        PreviewServices s{*manager, scheduler};
        s.pinboardManager = pinboards.get();
        s.settings = settings.get();
        s.imageStore = images.get();
        s.rtfStore = rtf.get();
        s.linkImageStore = linkImages.get();
        s.workspace = &workspace;
        return s;
    }

    static ClipboardItem
    textItem(const QString &text,
             ClipboardItem::ClipboardType type = ClipboardItem::ClipboardType::Text)
    {
        ClipboardItem item;
        item.content = text;
        item.type = type;
        item.timestamp = QDateTime::currentDateTimeUtc();
        return item;
    }

    // Puts an item into the history and lets the insertion run.
    ClipboardItem addItem(ClipboardItem item)
    {
        manager->addToHistory(item);
        scheduler.runPending();
        return item;
    }

    std::unique_ptr<PinboardManager> pinboards;
};

} // namespace sw::test
