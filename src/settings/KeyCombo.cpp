#include "settings/KeyCombo.h"

#include "settings/KeyCap.h"
#include "ui/KeyNames.h"

#include <QHBoxLayout>

namespace sw {

KeyCombo::KeyCombo(const QStringList &keys, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The caps' own growing room counts towards the gap between them.
    m_layout->setSpacing(std::max(0, qRound(0.14 * size) - 2 * KeyCap::Margin));
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setKeys(keys);
}

void KeyCombo::setKeys(const QStringList &keys)
{
    if (keys == m_keys && m_caps.size() == keys.size())
        return;
    m_keys = keys;
    // The whole shortcut in one name, as the guide's texts write it ("Shift+Super+A").
    setAccessibleName(spokenShortcut(keys));
    qDeleteAll(m_caps);
    m_caps.clear();
    for (const QString &key : keys) {
        auto *cap = new KeyCap(key, m_size, this);
        cap->setScale(m_scale);
        cap->setOpacity(m_opacity);
        m_layout->addWidget(cap);
        m_caps.append(cap);
    }
    updateGeometry();
}

void KeyCombo::setScale(qreal scale)
{
    m_scale = scale;
    for (KeyCap *cap : m_caps)
        cap->setScale(scale);
}

void KeyCombo::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    for (KeyCap *cap : m_caps)
        cap->setOpacity(opacity);
}

} // namespace sw
