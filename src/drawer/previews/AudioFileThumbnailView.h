#pragma once

#include <QUrl>
#include <QWidget>

namespace sw {

// The drawn tile of an audio file: a fixed waveform of 20 bars, the "AUDIO" label and the file's
// extension in capitals. Loads nothing. Main thread only.
class AudioFileThumbnailView : public QWidget
{
    Q_OBJECT
public:
    explicit AudioFileThumbnailView(const QUrl &url, QWidget *parent = nullptr);

    // The second line under "AUDIO": the path extension in capitals (empty without one).
    QString extensionText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_url;
};

} // namespace sw
