#include "ui/SoundEffects.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sw {
namespace {

// The bundled sound is a short PCM WAV; a name without a file plays nothing.
TEST(SoundEffectsTest, BundledTinkPlaysAndUnknownNamesAreSkipped)
{
    QFile file(QStringLiteral(":/sounds/Tink.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_LT(bytes.size(), 32 * 1024);

    SoundEffects sounds;
    sounds.setMuted(true);
    QSignalSpy played(&sounds, &SoundEffects::played);
    sounds.play(QStringLiteral("Tink"));
    sounds.play(QStringLiteral("Basso"));
    ASSERT_EQ(played.count(), 1);
    EXPECT_EQ(played.first().first().toString(), QStringLiteral("Tink"));
}

} // namespace
} // namespace sw
