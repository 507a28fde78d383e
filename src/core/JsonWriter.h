#pragma once

#include <QByteArray>
#include <QString>

namespace sw {

// A compact JSON writer that keeps keys in the order they are written (file formats fix the
// order) and is fast enough for whole-history saves. The caller writes well-formed structure.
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
    void string(const QString &value);
    void boolean(bool value);
    void integer(qint64 value);

    void field(const char *name, const QString &value)
    {
        key(name);
        string(value);
    }
    void field(const char *name, bool value)
    {
        key(name);
        boolean(value);
    }

    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    const QByteArray &bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void separate();

    QByteArray m_out;
    bool m_first = true;
    bool m_afterKey = false;
};

} // namespace sw
