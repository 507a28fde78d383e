#include "core/CaseRun.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace sw {
namespace {

// Long enough that the 16-byte scan runs, with a match placed before, across and after its
// last full block.
QByteArray padded(const QByteArray &around, qsizetype before)
{
    return QByteArray(before, 'x') + around + QByteArray(3, 'x');
}

TEST(CaseRun, FindsEachCharacterInEitherCaseOnly)
{
    const struct
    {
        const char *bytes;
        const char *run;
        const char *mates;
        qsizetype expected; // in the unpadded bytes; -1 for none
    } rows[] = {
        {"say Quick", "quick", "QUICK", 4},
        {"say qUiCk", "quick", "QUICK", 4},
        {"say quack", "quick", "QUICK", -1},
        {"Привет", "привет", "ПРИВЕТ", 0},
        {"мИр", "мир", "МИР", 0},
        // U+0400's bytes are the lead of "Р" and the second byte of "р": no character of either.
        {"\xd0\x80", "р", "Р", -1},
        {"a \xd0\x80 р", "р", "Р", 5},
        // The mate's first byte and the run's last byte at one place, of two characters.
        {"\xd0\xb0", "а", "А", 0},
        {"\xd0\x90", "а", "А", 0},
        {"q", "quick", "QUICK", -1},
        {"", "q", "Q", -1},
    };
    for (const auto &row : rows) {
        for (const qsizetype before : {0, 9, 13, 29}) {
            const QByteArray bytes = padded(row.bytes, before);
            const qsizetype expected = row.expected < 0 ? -1 : row.expected + before;
            EXPECT_EQ(caserun::findEitherCase(bytes, row.run, row.mates), expected)
                << row.bytes << " / " << row.run << " after " << before;
        }
    }
}

TEST(CaseRun, FindsFromAPlaceOn)
{
    const QByteArray bytes = "Quick, quick and QUICK" + QByteArray(40, '.') + "quIck";
    QList<qsizetype> found;
    for (qsizetype at = caserun::findEitherCase(bytes, "quick", "QUICK"); at >= 0;
         at = caserun::findEitherCase(bytes, "quick", "QUICK", at + 1))
        found.append(at);
    EXPECT_EQ(found, (QList<qsizetype>{0, 7, 17, 62}));
    EXPECT_EQ(caserun::findEitherCase(bytes, "quick", "QUICK", bytes.size()), -1);
}

} // namespace
} // namespace sw
