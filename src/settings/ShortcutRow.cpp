/*
 * Lays out key caps on the left and a title over a wrapping detail text on the right, which takes
 * the spare width. The row starts with a column fitted to its own caps; an owner that lines up
 * several rows reads comboWidth() from them and hands one width back through
 * setComboColumnWidth().
 */
#include "settings/ShortcutRow.h"

#include "settings/GuideLabel.h"
#include "settings/KeyCombo.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sw {

namespace {
constexpr int MinimumComboColumn = 104;
} // namespace

ShortcutRow::ShortcutRow(const QStringList &keys, const QString &title, const QString &detail,
                         QWidget *parent)
    : QWidget(parent)
    , m_combo(new KeyCombo(keys, 28, this))
{
    auto *detailLabel =
        new GuideLabel(detail, 12, QFont::Normal, &OnboardingStyle::textTertiary, this);
    detailLabel->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        new GuideLabel(title, 13, QFont::DemiBold, &OnboardingStyle::textPrimary, this));
    texts->addWidget(detailLabel);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(m_combo, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addLayout(texts, 1);
    setComboColumnWidth(comboWidth());
}

QStringList ShortcutRow::keys() const
{
    return m_combo->keys();
}

void ShortcutRow::setKeys(const QStringList &keys)
{
    // The column keeps its fixed width here, so longer keys need a new setComboColumnWidth() call.
    m_combo->setKeys(keys);
}

int ShortcutRow::comboWidth() const
{
    return m_combo->sizeHint().width();
}

void ShortcutRow::setComboColumnWidth(int width)
{
    // Caps that need 80 still get 104, while 130 stays 130.
    m_combo->setFixedWidth(std::max(width, MinimumComboColumn));
}

} // namespace sw
