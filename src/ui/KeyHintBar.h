#pragma once

#include "ui/KeyHint.h"

#include <QList>
#include <QWidget>

#include <optional>

class QPainter;

namespace sw {

// The thin bar along a window's bottom edge listing the keys that work at the moment: a chip
// per entry followed by its label, and an optional text at the right end. Draws what it is given
// and takes no input. Each entry is its own element for screen readers, named like
// "Copy: Ctrl+C". Main thread only.
class KeyHintBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 28;

    explicit KeyHintBar(QWidget *parent = nullptr);

    QList<KeyHint> hints() const { return m_hints; }
    void setHints(const QList<KeyHint> &hints);
    std::optional<QString> trailing() const { return m_trailing; }
    void setTrailing(const std::optional<QString> &trailing);

    // The chip's text as shown: the keys with ⌘ read as Ctrl ("⌘C" → "Ctrl+C").
    static QString chipText(const KeyHint &hint);
    // What the entry is announced as: "Copy: Ctrl+C", "Paste: Return".
    static QString accessibleText(const KeyHint &hint);
    // Where each entry's chip lies, in widget coordinates, in list order.
    QList<QRect> chipRects() const;
    // Where the trailing text may begin: after the last entry, the row's spacing, the flexible
    // space at its narrowest and the spacing again.
    int trailingLeft() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct EntryLayout
    {
        QRect chip;
        QRect label;
    };
    QList<EntryLayout> layoutEntries() const;
    void paintChipText(QPainter &painter, const QRect &chip, const QString &text) const;
    void updateEntryElements();

    QList<KeyHint> m_hints;
    QList<QWidget *> m_entryElements;
    std::optional<QString> m_trailing;
};

} // namespace sw
