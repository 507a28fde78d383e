/*
 * Reads JSON through nlohmann's event interface and writes it back in one of two styles. Both
 * entry points share one event receiver: isDocument runs it without storing nodes, while reformat
 * has it build a tree and passes the root to a recursive writer. A handler that returns false ends
 * the parse, so the limits on depth and on the top-level value hold for both. The tree keeps
 * members in the order they first appeared; sorting happens during writing.
 */
#include "quickactions/JsonReformatter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

namespace sw {
namespace {

using Json = nlohmann::json;

// One value of the tree; the type decides which fields count. For an object, keys and items must
// stay equally long, since the writer uses one index for both.
struct JsonNode
{
    enum class Type : unsigned char { Null, False, True, Number, String, Array, Object };

    Type type = Type::Null;
    // A number as spelled, or a string's decoded UTF-8.
    std::string text;
    // Array elements, or object values in member order.
    std::vector<JsonNode> items;
    // Object keys, parallel to items.
    std::vector<std::string> keys;
};

// Receives the parser's events. With building off it only checks the shape and the depth.
class TreeBuilder
{
public:
    explicit TreeBuilder(bool build)
        : m_build(build)
    {
    }

    bool null() { return add({JsonNode::Type::Null, {}, {}, {}}); }
    bool boolean(bool value)
    {
        return add({value ? JsonNode::Type::True : JsonNode::Type::False, {}, {}, {}});
    }
    bool number_integer(Json::number_integer_t value) { return number(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return number(std::to_string(value)); }
    // An integer too large for 64 bits, such as 18446744073709551616, arrives here as well.
    // Keeping the spelling instead of the double preserves its digits.
    bool number_float(Json::number_float_t, const std::string &spelled) { return number(spelled); }
    bool string(std::string &value)
    {
        // The parser allows its string to be moved from, so building takes over the buffer without
        // a copy.
        return add({JsonNode::Type::String, m_build ? std::move(value) : std::string(), {}, {}});
    }
    // Binary values come from formats such as CBOR, not from JSON text.
    bool binary(Json::binary_t &) { return false; }
    bool start_object(std::size_t) { return open(JsonNode::Type::Object); }
    bool key(std::string &value)
    {
        // The key waits in its object's frame until the value is complete, which for a nested
        // container is after that container's own frame has gone.
        if (m_build)
            m_stack.back().pendingKey = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonNode::Type::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        // Returning false makes sax_parse report failure instead of throwing.
        return false;
    }

    // Moves the tree out, so call it once, after a successful parse with building on.
    JsonNode takeRoot() { return std::move(m_root); }

private:
    // A container that is still open. The index maps each key to its place in items, so a repeated
    // key is found without a search through the members.
    struct Frame
    {
        JsonNode node;
        std::unordered_map<std::string, std::size_t> memberIndex;
        std::string pendingKey;
    };

    bool number(const std::string &spelled)
    {
        return add({JsonNode::Type::Number, m_build ? spelled : std::string(), {}, {}});
    }

    bool open(JsonNode::Type type)
    {
        // A bare value at the top is no document; neither is one nested too deep.
        if (m_depth >= JsonReformatter::maximumDepth)
            return false;
        // The depth is counted even when nothing is built, because the checks rest on it. With a
        // maximum of 512, the 512th level opens at depth 511 and the 513th is refused.
        ++m_depth;
        if (m_build)
            m_stack.push_back(Frame{{type, {}, {}, {}}, {}, {}});
        return true;
    }

    // Lowers the depth and pops the frame before calling add, so that add finds the parent on top,
    // or an empty stack and depth 0 for the root.
    bool close()
    {
        --m_depth;
        if (!m_build)
            return true;
        JsonNode node = std::move(m_stack.back().node);
        m_stack.pop_back();
        return add(std::move(node));
    }

    bool add(JsonNode &&value)
    {
        if (m_depth == 0 && value.type != JsonNode::Type::Array &&
            value.type != JsonNode::Type::Object)
            return false;
        if (!m_build)
            return true;
        if (m_stack.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame &frame = m_stack.back();
        if (frame.node.type == JsonNode::Type::Array) {
            frame.node.items.push_back(std::move(value));
            return true;
        }
        // The size before the push is the index a new member will get. In {"a":1,"b":2,"a":3} the
        // second "a" finds index 0 and replaces the value there, giving a=3, b=2. The map copies
        // the key, so it can still be moved into keys below.
        const auto [at, isNew] =
            frame.memberIndex.try_emplace(frame.pendingKey, frame.node.items.size());
        if (isNew) {
            frame.node.keys.push_back(std::move(frame.pendingKey));
            frame.node.items.push_back(std::move(value));
        } else {
            frame.node.items[at->second] = std::move(value);
        }
        return true;
    }

    bool m_build;
    int m_depth = 0;
    std::vector<Frame> m_stack;
    JsonNode m_root;
};

bool parse(const QByteArray &utf8, TreeBuilder &builder)
{
    const char *begin = utf8.constData();
    // Parsing is strict by default: text after the document makes it fail, as does empty input.
    return Json::sax_parse(begin, begin + utf8.size(), &builder);
}

void writeString(std::string &out, const std::string &value)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : value) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Depth is bounded by the parser, so this recursion is too.
void write(std::string &out, const JsonNode &node, JsonReformatter::Style style, int depth)
{
    const bool pretty = style == JsonReformatter::Style::PrettySorted;
    switch (node.type) {
    case JsonNode::Type::Null:
        out += "null";
        return;
    case JsonNode::Type::False:
        out += "false";
        return;
    case JsonNode::Type::True:
        out += "true";
        return;
    case JsonNode::Type::Number:
        out += node.text;
        return;
    case JsonNode::Type::String:
        writeString(out, node.text);
        return;
    case JsonNode::Type::Array:
    case JsonNode::Type::Object:
        break;
    }
    const bool isObject = node.type == JsonNode::Type::Object;
    out += isObject ? '{' : '[';
    // Empty containers stay {} or [] in both styles, with no line break inside.
    if (node.items.empty()) {
        out += isObject ? '}' : ']';
        return;
    }
    // Sorts indices rather than members, because the node is const and its strings and subtrees
    // need not move.
    std::vector<std::size_t> order(node.items.size());
    std::iota(order.begin(), order.end(), 0);
    if (isObject && pretty)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return node.keys[a] < node.keys[b]; });
    // Members sit one level deeper than their brackets: at depth 1 they get four spaces and the
    // closing bracket two.
    const std::string indent = pretty ? std::string(2 * (depth + 1), ' ') : std::string();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0)
            out += ',';
        if (pretty) {
            out += '\n';
            out += indent;
        }
        if (isObject) {
            writeString(out, node.keys[order[i]]);
            out += pretty ? ": " : ":";
        }
        write(out, node.items[order[i]], style, depth + 1);
    }
    if (pretty) {
        out += '\n';
        out += std::string(2 * depth, ' ');
    }
    out += isObject ? '}' : ']';
}

} // namespace

bool JsonReformatter::isDocument(const QByteArray &utf8)
{
    TreeBuilder checker(false);
    return parse(utf8, checker);
}

std::optional<QByteArray> JsonReformatter::reformat(const QByteArray &utf8, Style style)
{
    TreeBuilder builder(true);
    if (!parse(utf8, builder))
        return std::nullopt;
    std::string out;
    // The input size is a first estimate; indented output may grow past it.
    out.reserve(std::size_t(utf8.size()));
    write(out, builder.takeRoot(), style, 0);
    return QByteArray::fromStdString(out);
}

} // namespace sw
