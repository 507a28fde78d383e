#pragma once

#include <QWidget>

class QLineEdit;

namespace sw {

class SymbolView;

// The open form of the header's search control: magnifier, borderless text field and, while
// there is a query, a clear button, on a raised 220-wide strip. Return, arrows and Esc are the
// drawer's keyboard model's, not the field's. Main thread only.
class SearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int fieldWidth = 220;

    explicit SearchField(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    // Present only while the query is not empty.
    SymbolView *clearButton() const { return m_clear; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    SymbolView *m_magnifier;
    QLineEdit *m_edit;
    SymbolView *m_clear;
};

} // namespace sw
