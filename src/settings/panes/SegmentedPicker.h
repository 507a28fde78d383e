#pragma once

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace sw {

// A row of joined segments of which one is chosen, each value shown as its own text, square and
// outlined like the rest of the settings; the chosen one is filled. Each segment is a radio
// button to assistive technologies, the picker a group named by its label. Main thread only.
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    SegmentedPicker(const QString &accessibleName, const QStringList &values,
                    QWidget *parent = nullptr);

    // Empty when no value is chosen (a stored value that is none of them).
    QString value() const;
    // Chooses the segment of that value, or none; sends no valueChosen().
    void setValue(const QString &value);
    QAbstractButton *segment(const QString &value) const;

Q_SIGNALS:
    // The user chose a segment.
    void valueChosen(const QString &value);

private:
    QStringList m_values;
    QButtonGroup *m_group;
};

} // namespace sw
