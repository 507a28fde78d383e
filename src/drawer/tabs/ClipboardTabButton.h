#pragma once

#include "drawer/tabs/HeaderTab.h"

#include <QAbstractButton>

namespace sw {

// The "Clipboard" tab of the drawer header, which shows the whole history rather than a
// pinboard. Full form: symbol, "Clipboard" and the item count; compact form (while searching):
// symbol and count. No count is shown when none is given. Main thread only.
class ClipboardTabButton : public HeaderTab<QAbstractButton>
{
    Q_OBJECT

public:
    explicit ClipboardTabButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    // "Clipboard"; the symbol is not among the texts.
    QString shownTitle() const override { return QStringLiteral("Clipboard"); }
    void paintEvent(QPaintEvent *event) override;
    void activatedByKey() override { click(); }

private:
    struct Parts
    {
        QRect symbol;
        QRect title; // empty in the compact form
        QRect count; // empty without a count; the badge in the full form
    };
    Parts layoutParts() const;
};

} // namespace sw
