#pragma once

#include "core/ClipboardItem.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sw {

// Ranks clipboard items against the text typed into the drawer's search field.
//
// Every field is compared in lower case. A field scores 100 when it equals the query, 80 when it
// begins with it, 70 when the query follows a space, dot or slash somewhere in it, 60 when it
// holds the query elsewhere, and 40 × density when the query's bytes occur in it in order; the
// field's weight multiplies that: content 10, link title 8, file name 7, application name 6,
// last part of the application identifier 5, type label 4. An item scores its best field.
//
// Limits that keep a long history quick to search: content is searched on its first 20,000
// characters only, and fields over 2,000 UTF-8 bytes get no in-order match. A long text (one that
// may leave memory, see ItemText) keeps its search form, lower-cased and cut, with it in place of
// its head, made on a background thread once the drawer shows the history or a search read it:
// about half the memory of the head, and no keystroke lowers it again. A form with at most 128
// distinct characters beyond ASCII (a text in one alphabet) is kept at one byte a character,
// with a table of those characters, and the query is spelt by that table to search it. A search
// that comes before its form asks the text's stored bytes for a run of the query's characters
// first, and makes the form for itself alone only when they hold it; a query made only of such
// characters is scored from the bytes wherever they settle the score. Other content over 20,000
// units whose characters are not all single code points (accent marks, joined emoji, CR LF...) is
// cut by the character rules and lower-cased once, and kept in a process-wide cache (3,000 entries,
// 32 MiB); all other text is lower-cased on the fly, which costs less than a cache lookup and holds
// no memory. Content is lower-cased and searched in pieces, and a match at the start or after a
// word start ends its reading.
//
// Each content of 4,096 units or more that search() had to read in full is summarised afterwards
// on a background thread, once, into a SearchSummary kept in SearchSummaryCache; later searches
// skip the content when its summary shows the query cannot match there, and score the item's
// other fields as usual. The results are the same with or without summaries. score() reads no
// summary and asks for none.
//
// May be called from any thread, several searches at once, each with a narrowing of its own; the
// caches are safe from any thread. A long list is scored on several threads, and the call
// returns when all are done or the search is cancelled.
class FuzzySearch
{
public:
    FuzzySearch() = delete;

    static constexpr qsizetype MaxContentCharacters = 20000;
    static constexpr qsizetype MaxSubsequenceBytes = 2000;
    static constexpr qsizetype CacheCountLimit = 3000;
    static constexpr qint64 CacheCostLimit = 32 * 1024 * 1024;
    static constexpr qsizetype SummaryMinUnits = 4096;

    // What a search learnt for the next search of the same list: whose content cannot hold its
    // query by any rule. A query holding that one cannot be there either, so the next search
    // reads none of those contents: each key typed reads fewer.
    struct Narrowing
    {
        // The normalised query, in UTF-8; empty when nothing was learnt.
        QByteArray query;
        // One per item of the list searched.
        std::vector<char> absent;
    };

    // The matching items, best first; equal scores newest first, then in list order. Items that
    // score below 1 are left out. A query that is empty once lower-cased and trimmed of spaces
    // and tabs returns the items unchanged. With narrowing, the search reads what an earlier
    // search of this same list left there, and leaves what it learnt; the caller answers for
    // the list being the same.
    static QList<ClipboardItem> search(const QString &query, const QList<ClipboardItem> &items,
                                       Narrowing *narrowing = nullptr);

    // Asked before each item is scored, from every thread the search runs on; true abandons
    // the search. Once it has answered true it must keep doing so.
    using Cancelled = std::function<bool()>;

    // Whether a search of `query` over a list of `count` items may skip what `narrowing` (left
    // by a search of that same list) says cannot hold its query.
    static bool narrowingApplies(const Narrowing &narrowing, const QString &query, qsizetype count);

    // The same, abandoned once `cancelled` says so: none then. The narrowing then holds what the
    // search learnt of the items it got to, with what the narrowing it was given said of the
    // others where that one applied: an item it never reached stays one that may hold the query,
    // so the next search reads it, and one key's work is not lost to the next.
    static std::optional<QList<ClipboardItem>> search(const QString &query,
                                                      const QList<ClipboardItem> &items,
                                                      Narrowing *narrowing,
                                                      const Cancelled &cancelled);

    // The best weighted field score of one item (0 or more). The query is normalised as by
    // search(); an empty one scores 0.
    static int score(const ClipboardItem &item, const QString &query);

    // The weighted score of one lower-cased field against a normalised query; an empty field or
    // query scores 0.
    static int scoreField(const QString &field, const QString &query, int weight);

    // How tightly the query's bytes occur in order in the field, each matched at its earliest
    // place: the query's length over the span from first to last match, in (0, 1]. None when
    // they do not all occur, or the query is empty.
    static std::optional<double> subsequenceDensity(QByteArrayView field, QByteArrayView query);

    // Blocks until the summaries earlier searches asked for are kept (and with them the forms
    // of long texts they left to keep).
    static void waitForSummaries();

    // Makes in the background, one at a time, the search forms of long texts among items that
    // have none yet (a history just loaded, whose heads are still on disk), so that the first
    // search finds them in memory; a later call replaces what an earlier one has not made yet.
    // A search meanwhile reads what it needs itself, keeping nothing.
    static void readHeadsSoon(const QList<ClipboardItem> &items);
    // Blocks until the forms asked for are made (tests).
    static void waitForHeads();

    // The lower-cased search form of a content text, cut to its first 20,000 characters when it
    // is longer than 20,000 UTF-16 units; cached under the full text.
    static QString lowercasedForSearch(const QString &text);

    // The query as it is compared: lower-cased, spaces and tabs (not line breaks) trimmed.
    static QString normalizedQuery(const QString &query);
};

} // namespace sw
