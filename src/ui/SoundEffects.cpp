/*
 * Plays sound effects from the program's resources and keeps one QSoundEffect per name. play()
 * gets it from effect(), which creates it on the first request as a child of this object;
 * setMuted() changes the stored ones and sets the state in which later ones start.
 */
#include "ui/SoundEffects.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace sw {

SoundEffects::SoundEffects(QObject *parent)
    : QObject(parent)
{
}

SoundEffects::~SoundEffects() = default;

QSoundEffect *SoundEffects::effect(const QString &name)
{
    if (QSoundEffect *known = m_effects.value(name))
        return known;
    const QString path = QStringLiteral(":/sounds/%1.wav").arg(name);
    if (!QFile::exists(path))
        return nullptr;
    auto *sound = new QSoundEffect(this);
    sound->setMuted(m_muted);
    // QFile takes the ":/" form of a resource path, QUrl the "qrc:/" form.
    sound->setSource(QUrl(QStringLiteral("qrc") + path));
    m_effects.insert(name, sound);
    return sound;
}

void SoundEffects::play(const QString &name)
{
    QSoundEffect *sound = effect(name);
    if (!sound)
        return;
    // Loading finishes on a later turn; a play asked for meanwhile starts once it has.
    sound->play();
    Q_EMIT played(name);
}

void SoundEffects::setMuted(bool muted)
{
    m_muted = muted;
    for (QSoundEffect *sound : std::as_const(m_effects))
        sound->setMuted(muted);
}

} // namespace sw
