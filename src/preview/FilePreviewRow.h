#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QFileSystemWatcher;
class QLabel;
class QVBoxLayout;

namespace sw {

class Scheduler;

// One file of a file item in the preview: an inline player for video and audio, a picture for
// image files, then a row with the file's icon, name, folder and kind ("Video • MP4"). The kind
// comes from the name alone; the file is never opened or run. The row is rebuilt when the file
// changes, and a picture decoded for an earlier state of the file is dropped. Main thread only.
class FilePreviewRow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Video, Audio, Image, Other };
    static constexpr int maximumPictureHeight = 250;

    FilePreviewRow(const QUrl &url, Scheduler &scheduler, QWidget *parent = nullptr);
    ~FilePreviewRow() override;

    // From the lower-cased extension: the video, then audio, then image list; else Other.
    static Kind kindOf(const QUrl &url);
    // "Video • MP4", "Audio • MP3", "Image • JPG"; empty for Other.
    static QString kindLabel(const QUrl &url);

    QUrl url() const { return m_url; }
    // The media block (player or picture), or null for other files.
    QWidget *mediaView() const { return m_media; }
    QLabel *pictureLabel() const { return m_picture; }
    // The file type's icon beside the name; null when the icon theme has none.
    QLabel *iconLabel() const { return m_icon; }
    QString nameText() const;
    QString folderText() const;
    // How many times the row was built (tests: a change of the file rebuilds it).
    int buildCount() const { return m_builds; }

    // Rebuilds from the file as it is now.
    void reload();

private:
    void build();
    void loadPicture();
    QWidget *makeInfoRow();

    QUrl m_url;
    Scheduler &m_scheduler;
    QVBoxLayout *m_column;
    QWidget *m_media = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_folder = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    int m_builds = 0;
    // Bumped by every build: a decoded picture of an older build is dropped.
    quint64 m_generation = 0;
};

} // namespace sw
