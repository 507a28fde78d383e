/*
 * Prepares throwaway ground for tests that read a paste store, and small helpers that build its
 * values. The fixture points TMPDIR into its own temporary folder before it creates the store, so
 * working folders made there can be listed by name pattern.
 */
#pragma once

#include "support/ScopedEnvironment.h"
#include "transfer/PasteStoreFixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace sw::test {

// A C string becomes a QString inside QVariant, so bytes must be passed as a QByteArray. A
// repeated type keeps its last value.
inline QVariantMap types(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap map;
    for (const auto &[type, value] : values)
        map.insert(QString::fromLatin1(type), value);
    return map;
}

inline QByteArray tiffBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    return bytes;
}

// A private temporary folder (so working folders can be counted) and a store to fill.
class PasteFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(tempDir());
        environment.set("TMPDIR", QFile::encodeName(tempDir()));
        store = std::make_unique<PasteStore>(root.filePath(QStringLiteral("com.wiheads.paste")));
    }

    QString tempDir() const { return root.filePath(QStringLiteral("tmp")); }
    QStringList workingFolders() const
    {
        return QDir(tempDir()).entryList({QStringLiteral("stashwell-paste-import-*")},
                                         QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    // Members are destroyed in reverse order: the store closes its database before this folder is
    // deleted.
    QTemporaryDir root;
    ScopedEnvironment environment;
    std::unique_ptr<PasteStore> store;
};

} // namespace sw::test
