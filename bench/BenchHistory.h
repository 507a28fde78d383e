#pragma once

#include "core/ClipboardItem.h"
#include "core/CodableClipboardItem.h"
#include "core/HistoryStore.h"
#include "core/JsonWriter.h"
#include "core/RTFStore.h"
#include "platform/memory/ManualScheduler.h"
#include "support/OtherSpellings.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

namespace sw::bench {

// Writes a history of count short texts, newest first, into dataDir/history.json.
inline void writeTextHistory(const QString &dataDir, int count)
{
    ManualScheduler scheduler;
    RTFStore rtf(dataDir);
    HistoryStore store(dataDir + QStringLiteral("/history.json"), rtf, scheduler, scheduler);
    QList<ClipboardItem> items;
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        ClipboardItem item;
        item.timestamp = start.addSecs(count - i);
        item.content =
            QStringLiteral("Item %1: the quick brown fox jumps over the lazy dog").arg(i);
        items.append(item);
    }
    store.saveNow(items);
}

// Prose with line breaks, tabs, quotes and some non-ASCII text, like long copied documents: the
// same text for the same index and length, so the large-history benchmarks compare.
inline QString proseText(int index, int length)
{
    static const QString words[] = {
        QStringLiteral("the"),
        QStringLiteral("clipboard"),
        QStringLiteral("history"),
        QStringLiteral("keeps"),
        QStringLiteral("every"),
        QStringLiteral("copy,"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("text"),
        QStringLiteral("and"),
        QStringLiteral("code\t="),
        QStringLiteral("value;\n"),
        QStringLiteral("of"),
        QStringLiteral("a"),
        QStringLiteral("long"),
        QStringLiteral("document."),
        QStringLiteral("line\n"),
        QStringLiteral("with"),
        QStringLiteral("some"),
        QStringLiteral("words"),
        QStringLiteral("in"),
        QStringLiteral("it"),
        QStringLiteral("quick"),
        QStringLiteral("brown"),
        QStringLiteral("fox"),
        QStringLiteral("jumps"),
        QStringLiteral("over"),
        QStringLiteral("lazy"),
        QStringLiteral("dog"),
        QStringLiteral("caf\u00e9"),
        QStringLiteral("\u20ac12"),
        QStringLiteral("\u65e5\u672c"),
        QStringLiteral("\U0001F600"),
    };
    QString out;
    out.reserve(length + 16);
    out += QStringLiteral("Document %1: ").arg(index);
    quint32 seed = quint32(index) * 2654435761u;
    while (out.size() < length) {
        seed = seed * 1664525u + 1013904223u;
        // The last four words (non-ASCII) come one time in 64.
        const quint32 pick = (seed >> 16) % 256;
        out += words[pick < 252 ? pick % 28 : 28 + pick % 4];
        out += QLatin1Char(' ');
    }
    out.truncate(length);
    if (out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

// The large history of long texts: 10,000 texts of 10-100 KB (a file of about 559 MiB), newest
// first, written item by item into path, so the generator never holds the history.
inline constexpr int LongTextItemCount = 10000;

inline ClipboardItem longTextItem(int index)
{
    ClipboardItem item;
    item.timestamp =
        QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(LongTextItemCount - index);
    item.content = proseText(index, 10 * 1024 + int((quint32(index) * 7919u) % (90 * 1024)));
    item.sourceApp = SourceApp{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
    if (index % 5 == 0)
        item.detectedTags.insert(ContentTag::Code);
    return item;
}

// STASHWELL_BENCH_LARGE_SPELLING=spaced|indented|escaped spells it as another program would
// (see tests/support/OtherSpellings.h); ours by default.
inline test::Spelling largeHistorySpelling()
{
    const QString name = qEnvironmentVariable("STASHWELL_BENCH_LARGE_SPELLING");
    return name == QLatin1String("spaced")     ? test::Spelling::Spaced
           : name == QLatin1String("indented") ? test::Spelling::Indented
           : name == QLatin1String("escaped")  ? test::Spelling::Escaped
                                               : test::Spelling::Ours;
}

inline qint64 writeLongTextHistory(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    const test::Spelling spelling = largeHistorySpelling();
    const bool indented = spelling == test::Spelling::Indented;
    JsonWriter w;
    file.write(indented ? "[\n  " : "[");
    for (int i = 0; i < LongTextItemCount; ++i) {
        if (i > 0)
            file.write(indented ? ",\n  " : spelling == test::Spelling::Spaced ? ", " : ",");
        w.restart();
        CodableClipboardItem::fromItem(longTextItem(i)).encode(w);
        if (spelling == test::Spelling::Ours)
            file.write(w.bytes().data(), w.size());
        else
            file.write(test::respelled(w.bytes(), spelling, 1));
        w.discardBytes();
    }
    file.write(indented ? "\n]" : "]");
    return file.size();
}

} // namespace sw::bench
