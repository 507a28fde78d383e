#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace sw {

class KeyCap;

// A shortcut as a row of key caps, 0.14 of a key's side apart.
class KeyCombo : public QWidget
{
    Q_OBJECT
public:
    KeyCombo(const QStringList &keys, qreal size, QWidget *parent = nullptr);

    QStringList keys() const { return m_keys; }
    void setKeys(const QStringList &keys);
    qreal size() const { return m_size; }
    const QList<KeyCap *> &caps() const { return m_caps; }

    // Scales every key about its own centre (the breathing of the shortcut step).
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

private:
    QStringList m_keys;
    qreal m_size;
    qreal m_scale = 1.0;
    qreal m_opacity = 1.0;
    QHBoxLayout *m_layout;
    QList<KeyCap *> m_caps;
};

} // namespace sw
