#pragma once

#include <QWidget>

class QLabel;

namespace sw {

class EditorButton;

// The editor's bottom band: the picture's size, the number of annotations, Copy and
// "Save PNG" (which shows "Saved!" while confirmed). Main thread only.
class EditorFooter : public QWidget
{
    Q_OBJECT
public:
    explicit EditorFooter(QWidget *parent = nullptr);

    void setImageSize(QSize size);
    void setAnnotationCount(qsizetype count);
    void setExportConfirmed(bool confirmed);

    QString sizeText() const;
    // Empty while there is no annotation.
    QString countText() const;
    EditorButton *copyButton() const { return m_copy; }
    EditorButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void copyRequested();
    void saveRequested();

private:
    QLabel *m_size;
    QLabel *m_count;
    EditorButton *m_copy;
    EditorButton *m_save;
};

} // namespace sw
