#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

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
        m_out.append('{');
        m_first = true;
    }
    void endObject()
    {
        m_out.append('}');
        m_first = false;
    }
    void beginArray()
    {
        separate();
        m_out.append('[');
        m_first = true;
    }
    void endArray()
    {
        m_out.append(']');
        m_first = false;
    }

    void key(const char *name);
    void string(QStringView value);
    // A string whose bytes need no escaping (printable ASCII without quotes or backslashes).
    void asciiString(QByteArrayView value)
    {
        separate();
        m_out.append('"').append(value.data(), value.size()).append('"');
    }
    void boolean(bool value);
    void integer(qint64 value);

    void field(const char *name, QStringView value)
    {
        key(name);
        string(value);
    }
    void field(const char *name, bool value)
    {
        key(name);
        boolean(value);
    }

    // Bytes written as they are, outside the structure's bookkeeping (a streaming writer's
    // separators).
    void raw(QByteArrayView bytes) { m_out.append(bytes.data(), bytes.size()); }
    // Starts a new top-level value: the next value gets no separator.
    void restart()
    {
        m_first = true;
        m_afterKey = false;
    }
    // Drops the bytes written so far but keeps the buffer for reuse; the position in the
    // structure stays (a streaming writer hands the bytes on and goes on).
    void discardBytes() { m_out.resize(0); }

    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    qsizetype size() const { return m_out.size(); }
    const QByteArray &bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void separate();

    QByteArray m_out;
    bool m_first = true;
    bool m_afterKey = false;
};

} // namespace sw
