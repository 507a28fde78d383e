#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace sw {

class PaletteLabel;

// The layout the panes share: a vertical scroll view without scroll bars holding one column
// aligned to the leading edge, 24 between its elements and 28 from every edge, which begins with
// the pane's name in 22-point bold primary text. Main thread only.
class SettingsPane : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPane(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    // Appends an element to the column.
    void addElement(QWidget *element);
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_layout;
    PaletteLabel *m_title;
};

} // namespace sw
