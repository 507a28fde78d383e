/*
 * Turns a JSON array or object into nested QVariants while charging an ImportBudget for the
 * values, strings and keys it builds. read() rejects input whose first non-blank byte opens
 * neither container, then lets nlohmann's SAX parser drive a Builder, whose callbacks return false
 * to stop the parse. The Builder keeps a stack of open containers; a closing one is moved into its
 * parent, or into the result once the stack is empty. A failed parse gives back what it charged,
 * so the caller can go on with the same budget item.
 */
#include "transfer/BoundedJsonReader.h"

#include "transfer/ImportBudget.h"
#include "transfer/ValueCost.h"

#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <vector>

namespace sw::BoundedJsonReader {

namespace {

using Json = nlohmann::json;

// Builds the value tree event by event; each container is finished into its parent when it
// closes, so only the open path is ever held apart from the tree.
class Builder : public nlohmann::json_sax<Json>
{
public:
    explicit Builder(ImportBudget &budget)
        : m_budget(budget)
    {
    }

    bool null() override { return add(QVariant(), 0); }
    bool boolean(bool v) override { return add(QVariant(v), 0); }
    bool number_integer(number_integer_t v) override { return add(QVariant(qint64(v)), 0); }
    bool number_unsigned(number_unsigned_t v) override
    {
        // Integers are kept as qint64, so an unsigned value from 9223372036854775808 up becomes a
        // double and may lose its low digits.
        return add(v > quint64(std::numeric_limits<qint64>::max()) ? QVariant(double(v))
                                                                   : QVariant(qint64(v)),
                   0);
    }
    bool number_float(number_float_t v, const string_t &) override
    {
        return add(QVariant(double(v)), 0);
    }
    bool string(string_t &v) override
    {
        // UTF-16 needs at most two bytes for each UTF-8 byte, so this bound is charged before the
        // conversion allocates; add() then charges the value itself.
        if (!m_budget.spend(2 * qint64(v.size())))
            return false;
        return add(QVariant(QString::fromUtf8(v.data(), qsizetype(v.size()))), 0);
    }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t &k) override
    {
        if (!m_budget.spend(ValueCost::text(qint64(k.size()))))
            return false;
        // The parser reports a key only inside an object it has opened, so m_open is not empty.
        // The key waits here until place() stores its value.
        m_open.back().key = QString::fromUtf8(k.data(), qsizetype(k.size()));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

    std::optional<QVariant> m_result;

private:
    struct Open
    {
        bool isObject = false;
        QVariantMap map;
        QVariantList list;
        QString key;
    };

    bool open(bool isObject)
    {
        // The 129th nested container is refused, and the depth is tested first so that nothing is
        // charged for it.
        if (int(m_open.size()) >= MaxDepth || !m_budget.spend(ValueCost::Value))
            return false;
        m_open.push_back(Open{isObject, {}, {}, {}});
        return true;
    }

    bool close()
    {
        // Moved out and popped before place(), which must find the parent, not the container being
        // closed, on top of the stack.
        Open done = std::move(m_open.back());
        m_open.pop_back();
        return place(done.isObject ? QVariant(std::move(done.map))
                                   : QVariant(std::move(done.list)));
    }

    bool add(QVariant value, qint64 extra)
    {
        if (m_open.empty() || !m_budget.spend(ValueCost::Value + extra))
            return false; // only an array or object is taken at the top
        return place(std::move(value));
    }

    bool place(QVariant value)
    {
        if (m_open.empty()) {
            m_result = std::move(value);
            return true;
        }
        Open &parent = m_open.back();
        // insert() replaces, so the last of several equal keys wins, though each of them was
        // charged.
        if (parent.isObject)
            parent.map.insert(parent.key, std::move(value));
        else
            parent.list.append(std::move(value));
        return true;
    }

    ImportBudget &m_budget;
    std::vector<Open> m_open;
};

} // namespace

std::optional<QVariant> read(QByteArrayView bytes, ImportBudget &budget)
{
    // Cheap refusal of what cannot be a JSON array or object before any parsing.
    qsizetype first = 0;
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\n' ||
                                    bytes[first] == '\r' || bytes[first] == '\t'))
        ++first;
    if (first == bytes.size() || (bytes[first] != '[' && bytes[first] != '{'))
        return std::nullopt;
    const qint64 mark = budget.itemSpent();
    Builder builder(budget);
    const char *begin = bytes.data();
    // The parser also fails on stray bytes after the document, when m_result is already set, so
    // its return value has to be tested as well.
    if (!Json::sax_parse(begin, begin + bytes.size(), &builder) || !builder.m_result) {
        budget.rollBack(mark);
        return std::nullopt;
    }
    return std::move(builder.m_result);
}

} // namespace sw::BoundedJsonReader
