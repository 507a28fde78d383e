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
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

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
// phrases and emoji (one with a joiner), one word in six or so; =catalogs gives texts that no
// one here wrote: the machine's own translations (see catalogText()), each text in one language.
enum class ProseLetters : quint8 { Plain, Mixed, Catalogs };

inline ProseLetters largeHistoryLetters()
{
    const QString name = qEnvironmentVariable("STASHWELL_BENCH_LARGE_TEXT");
    return name == QLatin1String("mixed")      ? ProseLetters::Mixed
           : name == QLatin1String("catalogs") ? ProseLetters::Catalogs
                                               : ProseLetters::Plain;
}

// The translations of one language from the machine's message catalogs (the .mo files under
// /usr/share/locale, read with gettext's msgunfmt): each translated string once, in the order
// msgunfmt gives them, a line each, as UTF-8; at most MaxBytes.
inline QByteArray catalogCorpus(const QString &language)
{
    constexpr qsizetype MaxBytes = 3 << 20;
    const QDir dir(QStringLiteral("/usr/share/locale/%1/LC_MESSAGES").arg(language));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.mo")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    if (files.isEmpty())
        return {};
    const auto unformat = [](const QStringList &from) -> std::optional<QByteArray> {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral("msgunfmt"), from);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    };
    // All at once, else one by one without those msgunfmt cannot read.
    QByteArray po = unformat(files).value_or(QByteArray());
    if (po.isEmpty()) {
        for (const QString &file : files)
            po += unformat({file}).value_or(QByteArray()) + '\n';
    }
    // msgid "..." / msgstr "..." (or msgstr[n] "...") with continued lines "..."; the header
    // (the msgstr of msgid "") and strings left as they were (msgstr == msgid) are left out.
    const auto unquote = [](QByteArrayView line, QByteArray &into) {
        const qsizetype open = line.indexOf('"');
        for (qsizetype i = open + 1; open >= 0 && i + 1 < line.size(); ++i) {
            char c = line[i];
            if (c == '\\' && i + 2 < line.size()) {
                const char e = line[++i];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            }
            into.append(c);
        }
    };
    QByteArray corpus;
    QByteArray id;
    QByteArray str;
    QByteArray *current = nullptr;
    const auto flush = [&] {
        if (!str.isEmpty() && !id.isEmpty() && str != id && corpus.size() < MaxBytes) {
            corpus.append(str);
            corpus.append('\n');
        }
        str.clear();
    };
    for (const QByteArray &line : po.split('\n')) {
        if (line.startsWith("msgid ")) {
            flush();
            id.clear();
            current = &id;
            unquote(line, id);
        } else if (line.startsWith("msgstr")) {
            if (!str.isEmpty()) {
                flush(); // the next plural form
            }
            current = &str;
            unquote(line, str);
        } else if (line.startsWith("\"") && current) {
            unquote(line, *current);
        } else {
            flush();
            current = nullptr;
        }
    }
    flush();
    return corpus;
}

// The languages of the catalogs history, and the scripts of the texts a search benchmark looks
// for: Latin (German), Cyrillic (Russian), Greek and CJK (Chinese), one text each, the last four
// (oldest) items.
inline const QStringList &catalogLanguageNames()
{
    static const QStringList names = {
        QStringLiteral("de"),    QStringLiteral("ru"),    QStringLiteral("el"),
        QStringLiteral("zh_CN"), QStringLiteral("uk"),    QStringLiteral("bg"),
        QStringLiteral("sr"),    QStringLiteral("be"),    QStringLiteral("mk"),
        QStringLiteral("kk"),    QStringLiteral("ar"),    QStringLiteral("fa"),
        QStringLiteral("he"),    QStringLiteral("hi"),    QStringLiteral("mr"),
        QStringLiteral("ne"),    QStringLiteral("bn"),    QStringLiteral("ta"),
        QStringLiteral("th"),    QStringLiteral("ka"),    QStringLiteral("zh_TW"),
        QStringLiteral("ja"),    QStringLiteral("ko"),    QStringLiteral("tr"),
        QStringLiteral("vi"),    QStringLiteral("fr"),    QStringLiteral("es"),
        QStringLiteral("it"),    QStringLiteral("pt_BR"), QStringLiteral("pt"),
        QStringLiteral("cs"),    QStringLiteral("pl"),    QStringLiteral("sv"),
        QStringLiteral("da"),    QStringLiteral("nl"),    QStringLiteral("fi"),
        QStringLiteral("ro"),    QStringLiteral("hu"),    QStringLiteral("ca"),
        QStringLiteral("sk"),    QStringLiteral("hr"),    QStringLiteral("sl"),
        QStringLiteral("lt"),    QStringLiteral("lv"),    QStringLiteral("et"),
        QStringLiteral("eu"),    QStringLiteral("gl"),    QStringLiteral("nb"),
        QStringLiteral("id"),    QStringLiteral("eo"),    QStringLiteral("is"),
        QStringLiteral("ga"),    QStringLiteral("sq"),    QStringLiteral("pa"),
        QStringLiteral("gu"),    QStringLiteral("ml"),
    };
    return names;
}

enum class CatalogScript : quint8 { Latin, Cyrillic, Greek, Cjk };
inline constexpr int CatalogScriptCount = 4;

// A text of the catalogs history searched for, and a word only it holds (lower case).
struct CatalogTarget
{
    int index = -1;
    QString word;
};

struct CatalogTexts
{
    QStringList languages;     // those with enough text
    QList<QByteArray> corpora; // their UTF-8, the targets' bytes at the end
    QList<qsizetype> usable;   // the bytes other texts are taken from
    std::array<CatalogTarget, CatalogScriptCount> targets;
};

// A cut of corpus (UTF-8) from about `from`, about `bytes` long, at characters' boundaries.
inline QString catalogCut(const QByteArray &corpus, qsizetype from, qsizetype bytes)
{
    const auto isContinuation = [&](qsizetype i) {
        return i < corpus.size() && (uchar(corpus[i]) & 0xc0) == 0x80;
    };
    qsizetype end = std::min(corpus.size(), from + bytes);
    while (isContinuation(from))
        ++from;
    while (end > from && isContinuation(end))
        --end;
    return QString::fromUtf8(corpus.constData() + from, end - from);
}

inline constexpr int LongTextItemCount = 10000;
// The bytes of a text the catalogs history makes for index (10-100 KB).
inline qsizetype catalogTextBytes(int index)
{
    return 10 * 1024 + qsizetype((quint32(index) * 7919u) % (90 * 1024));
}

inline const CatalogTexts &catalogTexts()
{
    static const CatalogTexts texts = [] {
        constexpr qsizetype TargetBytes = 128 * 1024;
        CatalogTexts t;
        const QStringList &names = catalogLanguageNames();
        QList<QByteArray> corpora(names.size());
        // msgunfmt a few languages at a time.
        std::vector<std::thread> workers;
        std::atomic<qsizetype> next{0};
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&] {
                for (qsizetype i; (i = next++) < names.size();)
                    corpora[i] = catalogCorpus(names[i]);
            });
        }
        for (std::thread &w : workers)
            w.join();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const bool target = i < CatalogScriptCount;
            const qsizetype need = target ? 2 * TargetBytes + 100 * 1024 : 160 * 1024;
            if (corpora[i].size() < need) {
                if (target)
                    qFatal("the catalogs of %s are too small", qPrintable(names[i]));
                continue;
            }
            t.languages.append(names[i]);
            t.corpora.append(corpora[i]);
            t.usable.append(corpora[i].size() - (target ? TargetBytes : 0));
        }
        // Each target's text is the last bytes of its corpus, which no other text is taken from;
        // its word, from about its 2,000th character on, is in no other text: in no other bytes.
        QList<QString> lowered;
        for (qsizetype i = 0; i < t.corpora.size(); ++i)
            lowered.append(QString::fromUtf8(t.corpora[i].first(t.usable[i])).toLower());
        for (int s = 0; s < CatalogScriptCount; ++s) {
            CatalogTarget &target = t.targets[size_t(s)];
            target.index = LongTextItemCount - CatalogScriptCount + s;
            const QString text =
                catalogCut(t.corpora[s], t.usable[s], catalogTextBytes(target.index)).toLower();
            const auto elsewhere = [&](const QString &word) {
                for (const QString &other : lowered) {
                    if (other.contains(word))
                        return true;
                }
                for (int o = 0; o < CatalogScriptCount; ++o) {
                    if (o != s &&
                        catalogCut(t.corpora[o], t.usable[o],
                                   catalogTextBytes(LongTextItemCount - CatalogScriptCount + o))
                            .toLower()
                            .contains(word))
                        return true;
                }
                return false;
            };
            for (qsizetype at = 2000; at + 8 < text.size() && target.word.isEmpty(); ++at) {
                QString word;
                if (CatalogScript(s) == CatalogScript::Cjk) {
                    // Four ideographs (or kana), no punctuation: a word as typed.
                    word = text.mid(at, 4);
                    if (!std::all_of(word.cbegin(), word.cend(),
                                     [](QChar c) { return c.unicode() >= 0x3400 && c.isLetter(); }))
                        continue;
                } else {
                    // A word of 7 to 12 letters that starts here.
                    if (text[at - 1].isLetter() || !text[at].isLetter())
                        continue;
                    qsizetype end = at;
                    while (end < text.size() && text[end].isLetter())
                        ++end;
                    if (end - at < 7 || end - at > 12)
                        continue;
                    word = text.mid(at, end - at);
                }
                if (!elsewhere(word))
                    target.word = word;
            }
            if (target.word.isEmpty())
                qFatal("no word of its own in the %s text", qPrintable(names[s]));
        }
        return t;
    }();
    return texts;
}

// The text for index of the catalogs history: catalogTextBytes(index) of one language's
// translations, from a place chosen by index; the last four texts are the targets'.
inline QString catalogText(int index)
{
    const CatalogTexts &t = catalogTexts();
    const int first = LongTextItemCount - CatalogScriptCount;
    const qsizetype bytes = catalogTextBytes(index);
    if (index >= first && index < LongTextItemCount)
        return catalogCut(t.corpora[index - first], t.usable[index - first], bytes);
    const qsizetype language = index % t.languages.size();
    const qsizetype room = t.usable[language] - bytes;
    const qsizetype from = room <= 0 ? 0 : qsizetype((quint64(index) * 2654435761u) % room);
    return catalogCut(t.corpora[language], from, bytes);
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
// STASHWELL_BENCH_LARGE_TEXT=catalogs: 10-100 KB of one language's translations each (about 540
// MiB, 56 languages where the machine has them).
inline ClipboardItem longTextItem(int index)
{
    ClipboardItem item;
    item.timestamp =
        QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(LongTextItemCount - index);
    item.content = largeHistoryLetters() == ProseLetters::Catalogs
                       ? catalogText(index)
                       : proseText(index, 10 * 1024 + int((quint32(index) * 7919u) % (90 * 1024)));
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
