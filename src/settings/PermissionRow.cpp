/*
 * Lays out one permission as icon, texts and a trailing label or button, and keeps the looks in
 * step with m_granted. The constructor and setGranted() both go through applyGranted(), which
 * switches the parts that depend on the state. A click on the button is passed on as
 * actionRequested() and does not change the row; the owner calls setGranted() once the permission
 * is there.
 */
#include "settings/PermissionRow.h"

#include "settings/GrantButton.h"
#include "settings/GuideLabel.h"
#include "settings/GuideSymbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sw {

PermissionRow::PermissionRow(const QString &title, const QString &detail, const QString &badge,
                             bool isGranted, QWidget *parent)
    : QWidget(parent)
    , m_granted(isGranted)
    , m_icon(new GuideSymbol(QString(), 13, nullptr, this))
    , m_grantedLabel(new GuideLabel(QStringLiteral("Granted"), 12, QFont::Medium,
                                    &OnboardingStyle::textTertiary, this))
    , m_button(new GrantButton(this))
{
    // The tile is larger than its 13-point symbol so that the background shows around it.
    m_icon->setFixedSize(32, 32);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(
        new GuideLabel(title, 14, QFont::DemiBold, &OnboardingStyle::textPrimary, this));
    auto *badgeLabel =
        new GuideLabel(badge.toUpper(), 9, QFont::Bold, &OnboardingStyle::textTertiary, this);
    // Letter spacing is a property of the font, so the label's font is copied, changed and set
    // again.
    QFont badgeFont = badgeLabel->font();
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    badgeLabel->setFont(badgeFont);
    titleRow->addWidget(badgeLabel);
    titleRow->addStretch(1);

    auto *detailLabel =
        new GuideLabel(detail, 12, QFont::Normal, &OnboardingStyle::textTertiary, this);
    detailLabel->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(titleRow);
    texts->addWidget(detailLabel);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(m_icon);
    // The texts take the spare width, which keeps the label or button at the right edge.
    row->addLayout(texts, 1);
    row->addWidget(m_grantedLabel);
    row->addWidget(m_button);

    connect(m_button, &GrantButton::clicked, this, &PermissionRow::actionRequested);
    // Called directly because m_granted already holds the initial value, and setGranted() would
    // return early without choosing a symbol.
    applyGranted();
}

void PermissionRow::setGranted(bool granted)
{
    if (granted == m_granted)
        return;
    m_granted = granted;
    applyGranted();
}

void PermissionRow::applyGranted()
{
    if (m_granted) {
        m_icon->setSymbol(QStringLiteral("checkmark"), &OnboardingStyle::surfaceBackground);
        m_icon->setBackground(&OnboardingStyle::textPrimary);
    } else {
        m_icon->setSymbol(QStringLiteral("lock.fill"), &OnboardingStyle::textTertiary);
        m_icon->setBackground(&OnboardingStyle::surfaceRaised);
    }
    // Opposite conditions, so the label and the button take turns in the same place.
    m_grantedLabel->setVisible(m_granted);
    m_button->setVisible(!m_granted);
}

} // namespace sw
