/*
 * Turns the clips and lists of a reading into history items and pinboard entries, in two stages.
 * Preparing converts each clip, writes its picture under the clip's id and records which list it
 * belongs to; merging puts the items into the history and then fills the pinboards. The two stages
 * meet in Prepared, whose members keep the ids the clips came with. The history's merge returns a
 * map from those ids to the ones in the history, and the pinboard step must look ids up through
 * it. Counts collected along the way end up in the summary sentences.
 */
#include "transfer/PasteImporter.h"

#include "core/ClipboardManager.h"
#include "core/ContentDetector.h"
#include "core/ImageHash.h"
#include "core/ImageStore.h"
#include "core/ImportJournal.h"
#include "core/ItemImages.h"
#include "core/PasteboardImageData.h"
#include "core/PinboardManager.h"
#include "core/UrlText.h"
#include "platform/IdKey.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace sw {

namespace {

// HEIF pictures (HEIC) have no decoder here; they are told apart by their file-type box.
bool isHeif(const QByteArray &bytes)
{
    // The box type sits in bytes 4 to 7 and the brand in bytes 8 to 11, so fewer than 12 bytes
    // cannot answer the question and count as not HEIF.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return false;
    const QByteArray brand = bytes.mid(8, 4);
    return brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" ||
           brand == "hevc" || brand == "heim" || brand == "heis";
}

QString lastPathComponent(const QUrl &url)
{
    // Empty parts are skipped, so a folder address ending in a slash still gives its name: /a/b/
    // gives b. The bare root has no parts and gives its whole path, a single slash.
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? url.path() : parts.last();
}

ClipboardItem baseItem(const PasteItem &clip)
{
    ClipboardItem item;
    item.id = clip.id;
    item.timestamp = clip.date;
    if (clip.appName)
        item.sourceApp = SourceApp{clip.bundleID, *clip.appName};
    return item;
}

// Writes the image unless a file is already there (an item already in the history keeps its
// own picture). A failed write is ignored: the item stays, without its picture.
bool storeImage(const ImageStore &images, const QUuid &id, const QByteArray &bytes,
                ImportJournal *journal)
{
    // exists() follows links and reports false for a dangling one, so links are asked for
    // separately and count as a name already taken.
    const QFileInfo info(images.filePath(id));
    if (info.exists() || info.isSymLink())
        return false;
    // Noted before it exists, so a crash from here on leaves nothing unknown behind.
    if (journal && !journal->note(ImportJournal::Kind::Image, id))
        return false;
    if (!images.write(id, bytes))
        return false;
    ItemImages::forgetImage(id);
    return true;
}

QString counted(qsizetype count, const char *noun)
{
    // Only an s is added, and for every number but 1: 0 clips, 1 clip, 2 clips. A noun with
    // another plural does not fit here.
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

PasteImporter::Prepared PasteImporter::prepare(const PasteStoreContents &contents,
                                               const ImageStore &images)
{
    Prepared out;
    out.items.reserve(contents.items.size());
    out.members.reserve(contents.items.size());
    for (const PasteItem &clip : contents.items)
        prepareItem(clip, images, out);
    finishPrepared(contents, out);
    return out;
}

void PasteImporter::finishPrepared(const PasteStoreContents &contents, Prepared &out)
{
    // The counts are added, not assigned, because prepareItem() may already have counted clips of
    // its own. A second call on the same Prepared would count the reading's skipped clips twice.
    out.lists = contents.lists;
    out.nothingToImport += contents.nothingToImport;
    out.tooLarge += contents.tooLarge.size();
}

void PasteImporter::prepareItem(const PasteItem &clip, const ImageStore &images, Prepared &out,
                                ImportJournal *journal)
{
    // Recorded before the conversion, which may give up on an image: the clip then has no item,
    // but if its id is in the history from before it can still be pinned.
    out.members.append({clip.id, clip.listKey, clip.order});
    ClipboardItem item = baseItem(clip);
    switch (clip.kind) {
    case PasteItem::Kind::Text:
        item.type = ClipboardItem::ClipboardType::Text;
        item.content = clip.text;
        item.detectedTags = ContentDetector::detect(clip.text);
        break;
    case PasteItem::Kind::Link:
        item.type = ClipboardItem::ClipboardType::Url;
        item.content = clip.text;
        item.detectedTags = ContentDetector::detect(clip.text);
        // Link details are made only when the address parses and the clip has a title; otherwise
        // the item keeps just its text and tags.
        if (const auto url = parseURL(clip.text); url && clip.title)
            item.linkMetadata =
                std::make_shared<const LinkMetadata>(clip.title, *url, false, false);
        break;
    case PasteItem::Kind::Image: {
        const QByteArray source = clip.imageData.value_or(QByteArray());
        const auto stored = pasteboardImageData(source);
        if (!stored) {
            if (isHeif(source))
                ++out.nothingToImport;
            return;
        }
        item.type = ClipboardItem::ClipboardType::Image;
        // Caption, hash and file all come from the converted bytes, not the clip's own, so they
        // describe the same picture.
        item.content = ItemImages::imageCaption(stored->first);
        item.hasImage = true;
        item.imageHash = computeImageHash(stored->first);
        if (storeImage(images, clip.id, stored->first, journal))
            out.storedImages.append(clip.id);
        break;
    }
    case PasteItem::Kind::Files: {
        QStringList names;
        for (const QUrl &url : clip.fileURLs)
            names.append(lastPathComponent(url));
        item.type = ClipboardItem::ClipboardType::File;
        item.content = names.join(QStringLiteral(", "));
        item.fileURLs = clip.fileURLs;
        break;
    }
    }
    out.items.append(std::move(item));
}

PasteImportCounts PasteImporter::merge(const Prepared &prepared, const TransferTargets &targets)
{
    ClipboardManager &clipboard = targets.clipboard;
    // Taken before the merge, since the growth is the difference: 100 items before and 102 after
    // three clips means two imported and one already present.
    const qsizetype before = clipboard.history().size();
    const auto [added, idMap] = clipboard.importItems(prepared.items);
    Q_UNUSED(added);
    const IdSet present = presentMembers(prepared, idMap, clipboard.history());
    return mergeLists(prepared, targets, idMap, present, clipboard.history().size() - before);
}

IdSet PasteImporter::presentMembers(const Prepared &prepared, const IdHash<QUuid> &idMap,
                                    const QList<ClipboardItem> &history)
{
    IdSet inHistory;
    inHistory.reserve(history.size());
    for (const ClipboardItem &item : history)
        inHistory.insert(item.id);
    IdSet present;
    for (const Prepared::Member &member : prepared.members) {
        // A clip missing from the map keeps its own id. The result holds history ids, which is
        // what mergeLists() compares against.
        const QUuid id = idMap.value(member.id, member.id);
        if (inHistory.contains(id))
            present.insert(id);
    }
    return present;
}

PasteImportCounts PasteImporter::mergeLists(const Prepared &prepared,
                                            const TransferTargets &targets,
                                            const IdHash<QUuid> &idMap, const IdSet &inHistory,
                                            qsizetype grown)
{
    ClipboardManager &clipboard = targets.clipboard;
    PinboardManager &pinboards = targets.pinboards;
    PasteImportCounts counts;
    counts.nothingToImport = prepared.nothingToImport;
    counts.tooLarge = prepared.tooLarge;

    QList<PasteList> lists = prepared.lists;
    std::stable_sort(lists.begin(), lists.end(),
                     [](const PasteList &a, const PasteList &b) { return a.index < b.index; });
    // The pinboards as they become, list by list; handed to the manager in one merge (one save)
    // at the end: existing pinboards gain the ids they lack, new ones are appended in order.
    QList<Pinboard> working = pinboards.pinboards();
    QList<QUuid> touched;
    for (const PasteList &list : std::as_const(lists)) {
        QList<Prepared::Member> members;
        for (const Prepared::Member &member : prepared.members) {
            if (member.listKey == list.key)
                members.append(member);
        }
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.order < b.order; });
        QList<QUuid> ids;
        for (const Prepared::Member &member : std::as_const(members)) {
            const QUuid id = idMap.value(member.id, member.id);
            if (inHistory.contains(id))
                ids.append(id);
        }
        // A list with no clip in the history makes no pinboard and touches none.
        if (ids.isEmpty())
            continue;

        // Pinboards appended for earlier lists are searched too, so lists whose names differ only
        // in case share one: Work and work give one new pinboard holding the clips of both.
        auto target = std::find_if(working.begin(), working.end(), [&list](const Pinboard &p) {
            return p.name.compare(list.name, Qt::CaseInsensitive) == 0;
        });
        if (target == working.end()) {
            working.append(Pinboard{QUuid::createUuid(), list.name, list.color, {}});
            // Appending may move the list's storage, so the iterator is taken anew.
            target = working.end() - 1;
            ++counts.newPinboards;
        }
        if (!touched.contains(target->id))
            touched.append(target->id);
        for (const QUuid &id : std::as_const(ids)) {
            // An id is added once per pinboard, and a clip that is already there does not count as
            // a pin.
            if (target->itemIds.contains(id))
                continue;
            target->itemIds.append(id);
            ++counts.pins;
        }
    }
    if (!touched.isEmpty()) {
        QList<Pinboard> changed;
        // Goes through the working list rather than the touched ids, so new pinboards are handed
        // over after the existing ones, in the order they were appended.
        for (const Pinboard &p : std::as_const(working)) {
            if (touched.contains(p.id))
                changed.append(p);
        }
        pinboards.mergeImported(changed, {});
    }

    // Written off the main thread by the store's usual save, which follows within 1.5 s.
    if (grown > 0)
        clipboard.historyStore().save(clipboard.history());
    counts.clipsImported = std::max<qsizetype>(0, grown);
    counts.alreadyPresent = prepared.items.size() - counts.clipsImported;
    return counts;
}

PasteImportCounts PasteImporter::importItems(const PasteStoreContents &contents,
                                             const TransferTargets &targets)
{
    return merge(prepare(contents, targets.images), targets);
}

QString PasteImporter::summarizeImport(const PasteImportCounts &counts)
{
    QStringList sentences;
    // Pins alone are enough for this sentence: 0 new clips and 3 pins on existing pinboards read
    // "Imported 0 clips from Paste. 3 pins on 0 new pinboards."
    if (counts.clipsImported != 0 || counts.pins != 0)
        sentences.append(QStringLiteral("Imported ") + counted(counts.clipsImported, "clip") +
                         QStringLiteral(" from Paste."));
    else
        sentences.append(QStringLiteral("Nothing new in Paste."));
    if (counts.newPinboards != 0 || counts.pins != 0)
        sentences.append(counted(counts.pins, "pin") + QStringLiteral(" on ") +
                         counted(counts.newPinboards, "new pinboard") + QLatin1Char('.'));
    if (counts.alreadyPresent >= 1)
        sentences.append(
            counted(counts.alreadyPresent, "clip") +
            (counts.alreadyPresent == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
            QStringLiteral(" already in Stashwell."));
    if (counts.nothingToImport >= 1)
        sentences.append(counted(counts.nothingToImport, "item") +
                         QStringLiteral(" had nothing to import."));
    if (counts.tooLarge >= 1)
        sentences.append(counted(counts.tooLarge, "clip") +
                         (counts.tooLarge == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
                         QStringLiteral(" too large to import and skipped."));
    return sentences.join(QLatin1Char(' '));
}

} // namespace sw
