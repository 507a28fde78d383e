#pragma once

#include "drawer/panel/EmptyState.h"

#include <QWidget>

class QLabel;

namespace sw {

class SymbolView;

// The drawer's main area when no card is visible: symbol, title and hint, centred.
// Main thread only.
class EmptyStateView : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    EmptyState state() const { return m_state; }
    void setState(const EmptyState &state);

    QString titleText() const;
    QString hintText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    EmptyState m_state;
    SymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_hint;
};

} // namespace sw
