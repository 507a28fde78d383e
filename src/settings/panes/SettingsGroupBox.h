#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace sw {

class PaletteLabel;

// A titled list of rows: the title upper-cased in 10-point bold monospaced tertiary text with 8
// below it (nothing at all for an empty title), then the rows with a divider between each two
// neighbours, outlined 1 wide in the elevated surface grey. It paints no background of its own.
// Main thread only.
class SettingsGroupBox : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsGroupBox(const QString &title, QWidget *parent = nullptr);

    // Appends a row, after a divider when it is not the first.
    void addRow(QWidget *row);
    // Shows or hides a row and the divider before it (or after it, for the first row).
    void setRowVisible(QWidget *row, bool visible);

    PaletteLabel *titleLabel() const { return m_title; }
    QWidget *frame() const { return m_frame; }
    QList<QWidget *> rows() const { return m_rows; }

private:
    PaletteLabel *m_title = nullptr;
    QWidget *m_frame;
    QVBoxLayout *m_rowsLayout;
    QList<QWidget *> m_rows;
    QList<QWidget *> m_dividers; // m_dividers[i] comes before m_rows[i + 1]
};

} // namespace sw
