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

#include <iterator>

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

// Which letters the large-history benchmarks' prose holds: STASHWELL_BENCH_LARGE_TEXT=plain (the
// default) gives mostly ASCII words with a non-ASCII one in 64; =mixed gives texts as people
// write them beyond English: accented words, euro amounts, typographic quotes and dashes, CJK
// phrases and emoji (one with a joiner), one word in six or so.
enum class ProseLetters : quint8 { Plain, Mixed };

inline ProseLetters largeHistoryLetters()
{
    return qEnvironmentVariable("STASHWELL_BENCH_LARGE_TEXT") == QLatin1String("mixed")
               ? ProseLetters::Mixed
               : ProseLetters::Plain;
}

// Prose with line breaks, tabs, quotes and some non-ASCII text, like long copied documents: the
// same text for the same index, length and letters, so the large-history benchmarks compare.
inline QString proseText(int index, int length, ProseLetters letters = largeHistoryLetters())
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
    // Beyond ASCII, as in letters, notes and chats: Latin with accents, prices, typography,
    // Chinese, Japanese and Korean, Cyrillic and Greek, emoji.
    static const QString mixed[] = {
        QStringLiteral("caf\u00e9"),
        QStringLiteral("na\u00efve"),
        QStringLiteral("\u00fcber"),
        QStringLiteral("Stra\u00dfe"),
        QStringLiteral("d\u00e9j\u00e0"),
        QStringLiteral("se\u00f1or"),
        QStringLiteral("fa\u00e7ade,"),
        QStringLiteral("Z\u00fcrich"),
        QStringLiteral("r\u00e9sum\u00e9"),
        QStringLiteral("\u00e5r"),
        QStringLiteral("\u20ac12"),
        QStringLiteral("12,50\u00a0\u20ac"),
        QStringLiteral("\u201cquoted\u201d"),
        QStringLiteral("it\u2019s"),
        QStringLiteral("\u2014"),
        QStringLiteral("so\u2026"),
        QStringLiteral("\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3002"),
        QStringLiteral("\u6771\u4eac"),
        QStringLiteral("\u4e2d\u6587\u6587\u672c\uff0c"),
        QStringLiteral("\ud55c\uad6d\uc5b4"),
        QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"),
        QStringLiteral("\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("\U0001F44D"),
        QStringLiteral("\U0001F389"),
        QStringLiteral("\U0001F469\u200D\U0001F4BB"),
    };
    QString out;
    out.reserve(length + 16);
    out += QStringLiteral("Document %1: ").arg(index);
    quint32 seed = quint32(index) * 2654435761u;
    while (out.size() < length) {
        seed = seed * 1664525u + 1013904223u;
        const quint32 pick = (seed >> 16) % 256;
        if (letters == ProseLetters::Mixed) {
            // One word in six or so from beyond ASCII.
            out += pick < 214 ? words[pick % 28] : mixed[(seed >> 8) % std::size(mixed)];
        } else {
            // The last four words (non-ASCII) come one time in 64.
            out += words[pick < 252 ? pick % 28 : 28 + pick % 4];
        }
        out += QLatin1Char(' ');
    }
    out.truncate(length);
    if (out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

// The large history of long texts: 10,000 texts of 10-100 KB (a file of about 559 MiB, 600 MiB
// with STASHWELL_BENCH_LARGE_TEXT=mixed), newest first, written item by item into path, so the
// generator never holds the history.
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
