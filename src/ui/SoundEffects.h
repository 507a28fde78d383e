#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSoundEffect;

namespace sw {

// The program's short sound effects, played through Qt Multimedia from the WAV files bundled
// as resources (":/sounds/<name>.wav", made by scripts/make-tink-sound.py). An effect is loaded
// on its first use; one that cannot be played (no audio device, unknown name) is skipped
// quietly. Main thread only.
class SoundEffects : public QObject
{
    Q_OBJECT
public:
    explicit SoundEffects(QObject *parent = nullptr);
    ~SoundEffects() override;

    // Plays the named effect ("Tink") once; a new play restarts it.
    void play(const QString &name);
    // Silences every effect (tests); played() is still emitted.
    void setMuted(bool muted);

Q_SIGNALS:
    // An effect was asked to play and exists.
    void played(const QString &name);

private:
    QSoundEffect *effect(const QString &name);

    QHash<QString, QSoundEffect *> m_effects;
    bool m_muted = false;
};

} // namespace sw
