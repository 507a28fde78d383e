#pragma once

#include "platform/TextRecognizer.h"
#include "platform/memory/TestingOnly.h"

#include <QMutex>
#include <QMutexLocker>

namespace sw {

// A recognizer for tests: answers what the test scripted and remembers the pictures it was
// given. Safe from any thread, like the real one.
class MemoryTextRecognizer : public TextRecognizer
{
public:
    Result recognize(const QImage &image) const override
    {
        QMutexLocker lock(&m_mutex);
        m_images.append(image);
        return m_result;
    }

    void setLines(const QList<RecognizedLine> &lines) { setResult({lines, std::nullopt}); }
    void setError(const PlatformError &error) { setResult({{}, error}); }
    void setResult(const Result &result)
    {
        QMutexLocker lock(&m_mutex);
        m_result = result;
    }
    QList<QImage> images() const
    {
        QMutexLocker lock(&m_mutex);
        return m_images;
    }

private:
    mutable QMutex m_mutex;
    Result m_result;
    mutable QList<QImage> m_images;
};

} // namespace sw
