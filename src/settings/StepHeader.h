/*
 * Declares a widget that keeps no strings of its own, only pointers to two labels that are its
 * children in Qt's ownership.
 */
#pragma once

#include <QWidget>

namespace sw {

class GuideLabel;

// A step's heading above its explanation.
class StepHeader : public QWidget
{
    Q_OBJECT
public:
    StepHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTexts(const QString &title, const QString &subtitle);

private:
    GuideLabel *m_title;
    GuideLabel *m_subtitle;
};

} // namespace sw
