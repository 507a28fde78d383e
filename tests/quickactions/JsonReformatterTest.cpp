/*
 * Checks a JSON rewriter that either compacts a document in its input order or indents it with
 * sorted keys. Input that isDocument rejects must also yield no output from reformat, so the tests
 * put the same bad texts and nesting limits to both.
 */
#include "quickactions/JsonReformatter.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using Style = JsonReformatter::Style;

// Turns an empty result into a marker that is not valid JSON, so a refusal cannot be mistaken for
// output.
std::string reformat(const char *json, Style style)
{
    const std::optional<QByteArray> out = JsonReformatter::reformat(QByteArray(json), style);
    return out ? out->toStdString() : std::string("<none>");
}

TEST(JsonReformatterTest, CompactKeepsInputOrderAndNumbersAsWritten)
{
    const char *pretty = R"({
        "zeta": 18446744073709551615,
        "alpha": [9007199254740993, -9223372036854775808, 123456789012345678901234567890],
        "mid": {"b": 1.10, "a": 1e5, "c": -0.0, "d": 2.5E-3},
        "url": "https:\/\/example.com/a",
        "s": "tab\tquote\" back\\ ctl\u0001 \u00e9 \ud83d\ude00"
    })";
    EXPECT_EQ(reformat(pretty, Style::Compact),
              R"({"zeta":18446744073709551615,"alpha":[9007199254740993,-9223372036854775808,)"
              R"(123456789012345678901234567890],"mid":{"b":1.10,"a":1e5,"c":-0.0,"d":2.5E-3},)"
              R"("url":"https://example.com/a","s":"tab\tquote\" back\\ ctl\u0001 )"
              "\xC3\xA9 \xF0\x9F\x98\x80\"}");
}

TEST(JsonReformatterTest, PrettySortsKeysAtEveryLevel)
{
    // Keys sort by character code, so "B" comes before "a". Array elements keep their order, and
    // empty containers stay on one line.
    EXPECT_EQ(reformat(R"({"b": {"y": [], "x": {}}, "a": [1, {"d": null, "c": true}], "B": false})",
                       Style::PrettySorted),
              "{\n"
              "  \"B\": false,\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"c\": true,\n"
              "      \"d\": null\n"
              "    }\n"
              "  ],\n"
              "  \"b\": {\n"
              "    \"x\": {},\n"
              "    \"y\": []\n"
              "  }\n"
              "}");
    EXPECT_EQ(reformat("[]", Style::PrettySorted), "[]");
}

TEST(JsonReformatterTest, RepeatedKeysKeepTheLastValueAtTheFirstPlace)
{
    EXPECT_EQ(reformat(R"({"a": 1, "b": 2, "a": 3})", Style::Compact), R"({"a":3,"b":2})");
}

TEST(JsonReformatterTest, OnlyObjectsAndArraysWithinTheDepthAreDocuments)
{
    // The list covers bare scalars, broken syntax, trailing content, a number too large for a
    // double, half a surrogate pair, a comment and a leading zero.
    for (const char *bad : {"", "1", "\"text\"", "null", "[1, 2", "{\"a\" 1}", "[1,]", "[NaN]",
                            "[1e400]", "{} {}", "[\"\\ud800\"]", "// c\n[]", "[01]"}) {
        EXPECT_FALSE(JsonReformatter::isDocument(QByteArray(bad))) << bad;
        EXPECT_EQ(reformat(bad, Style::Compact), "<none>") << bad;
    }
    for (const char *good : {"[]", "{}", " [1] ", "[[[[]]]]", "{\"a\":[{}]}"})
        EXPECT_TRUE(JsonReformatter::isDocument(QByteArray(good))) << good;

    const int depth = JsonReformatter::maximumDepth;
    // Exactly maximumDepth nested arrays are accepted, and one more level is refused in either
    // style.
    const QByteArray deepest = QByteArray(depth, '[') + QByteArray(depth, ']');
    EXPECT_TRUE(JsonReformatter::isDocument(deepest));
    EXPECT_EQ(JsonReformatter::reformat(deepest, Style::Compact), deepest);
    const QByteArray tooDeep = '[' + deepest + ']';
    EXPECT_FALSE(JsonReformatter::isDocument(tooDeep));
    EXPECT_FALSE(JsonReformatter::reformat(tooDeep, Style::PrettySorted));
    // Hostile depth fails fast instead of exhausting the stack.
    const QByteArray hostile = QByteArray(1 << 20, '[');
    EXPECT_FALSE(JsonReformatter::isDocument(hostile));
}

} // namespace
} // namespace sw
