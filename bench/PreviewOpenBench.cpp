// The preview of a 10,000-line text item (first frame: the view built and painted) and the
// rich-text editor opened on a 100 KB rich-text item.
#include "core/ClipboardManager.h"
#include "core/ImageStore.h"
#include "core/LinkImageStore.h"
#include "core/LinkMetadataService.h"
#include "core/RTFStore.h"
#include "core/SettingsManager.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "platform/richtext/RtfWriter.h"
#include "preview/PreviewEditingState.h"
#include "preview/PreviewView.h"
#include "preview/RichTextEditorView.h"

#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

// Declaration order matters: the stores need dir, settings needs defaults, and manager takes
// nearly all the others, so it comes last and is destroyed first.
struct Stores
{
    QTemporaryDir dir;
    sw::ManualScheduler scheduler;
    sw::MemoryPasteboard pasteboard;
    sw::MemoryWorkspace workspace;
    sw::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    sw::SettingsManager settings{defaults, nullptr, nullptr};
    sw::ImageStore images{dir.path()};
    sw::RTFStore rtf{dir.path()};
    sw::LinkImageStore linkImages{dir.path()};
    sw::SilentLinkMetadataService links;
    sw::ClipboardManager manager{
        sw::ClipboardServices{settings, pasteboard, workspace, scheduler, scheduler, images, rtf,
                              linkImages, links, dir.filePath(QStringLiteral("history.json"))}};

    // The result holds pointers to settings and rtf of this object, so the Stores must outlive any
    // view that uses it.
    sw::PreviewServices services()
    {
        sw::PreviewServices s{manager, scheduler};
        s.settings = &settings;
        s.rtfStore = &rtf;
        return s;
    }
};

void BM_PreviewOf10000LineCode(benchmark::State &state)
{
    Stores stores;
    stores.settings.setSyntaxHighlighting(true);
    QString text;
    // arg() fills both %1 places, so i = 7 gives "value7 = compute(7);" on its own line.
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("    value%1 = compute(%1); // step\n").arg(i);
    sw::ClipboardItem item;
    item.content = text;
    sw::PreviewEditingState editing;
    for (auto _ : state) {
        // Built inside the loop, so construction, painting and destruction of the view are all
        // timed.
        sw::PreviewView view(item, stores.services(), editing, 250, {});
        view.resize(500, 412);
        // grab() renders the widget into a pixmap without showing it; without this call nothing
        // would be painted.
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_PreviewOf10000LineCode)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EditorOn100KBRichText(benchmark::State &state)
{
    Stores stores;
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Each pass adds 16 + 43 = 59 characters to a document that counts 1 when empty, so the loop
    // stops after 1,736 passes at 102,425. This counts characters of text; the RTF written from
    // them is larger.
    while (document.characterCount() < 100 * 1024) {
        cursor.insertText(QStringLiteral("Some bold words "), bold);
        // The empty format is passed explicitly because insertText() without one would carry on in
        // bold.
        cursor.insertText(QStringLiteral("and plain text after them in a longer run.\n"),
                          QTextCharFormat());
    }
    sw::ClipboardItem item;
    item.content = document.toPlainText();
    item.hasRTF = true;
    // Saved under the item's own id before the first view opens, since the view receives only the
    // item and the store.
    stores.rtf.save(sw::richtext::RtfWriter::write(document), item.id);
    for (auto _ : state) {
        sw::RichTextEditorView view(item, &stores.rtf);
        view.resize(500, 400);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_EditorOn100KBRichText)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
