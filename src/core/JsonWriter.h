#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <memory>

namespace sw {

// A compact JSON writer that keeps keys in the order they are written (file formats fix the
// order) and is fast enough for whole-history saves. The caller writes well-formed structure.
// Strings are written as QString::toUtf8() would encode them (a lone surrogate becomes "?"),
// escaping only quotes, backslashes and control characters.
class JsonWriter
{
public:
    void beginObject()
    {
        separate();
        put('{');
        m_first = true;
    }
    void endObject()
    {
        put('}');
        m_first = false;
    }
    void beginArray()
    {
        separate();
        put('[');
        m_first = true;
    }
    void endArray()
    {
        put(']');
        m_first = false;
    }

    // name is printable ASCII without quotes or backslashes.
    void key(QByteArrayView name)
    {
        separate();
        char *out = grow(name.size() + 3);
        out[0] = '"';
        std::memcpy(out + 1, name.data(), size_t(name.size()));
        out[name.size() + 1] = '"';
        out[name.size() + 2] = ':';
        m_afterKey = true;
    }
    void string(QStringView value);
    // A string whose bytes need no escaping (printable ASCII without quotes or backslashes).
    void asciiString(QByteArrayView value)
    {
        separate();
        char *out = grow(value.size() + 2);
        out[0] = '"';
        std::memcpy(out + 1, value.data(), size_t(value.size()));
        out[value.size() + 1] = '"';
    }
    void boolean(bool value)
    {
        separate();
        raw(value ? QByteArrayView("true") : QByteArrayView("false"));
    }
    void integer(qint64 value);

    void field(QByteArrayView name, QStringView value)
    {
        key(name);
        string(value);
    }
    void field(QByteArrayView name, bool value)
    {
        key(name);
        boolean(value);
    }

    // Bytes written as they are, outside the structure's bookkeeping (a streaming writer's
    // separators).
    void raw(QByteArrayView bytes)
    {
        std::memcpy(grow(bytes.size()), bytes.data(), size_t(bytes.size()));
    }
    // Starts a new top-level value: the next value gets no separator.
    void restart()
    {
        m_first = true;
        m_afterKey = false;
    }
    // Drops the bytes written so far but keeps the buffer for reuse; the position in the
    // structure stays (a streaming writer hands the bytes on and goes on).
    void discardBytes() { m_size = 0; }

    void reserve(qsizetype bytes);
    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    QByteArrayView bytes() const { return QByteArrayView(m_data.get(), m_size); }
    QByteArray take();

private:
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first)
            put(',');
        m_first = false;
    }
    void put(char c) { *grow(1) = c; }
    // Room for n more bytes, counted as written; returns where they go.
    char *grow(qsizetype n)
    {
        if (m_capacity - m_size < n)
            reserve(m_size + n);
        char *out = m_data.get() + m_size;
        m_size += n;
        return out;
    }

    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    bool m_first = true;
    bool m_afterKey = false;
};

} // namespace sw
