#pragma once

#include "pastestack/FileIconSource.h"

#include <QHash>
#include <QObject>

namespace sw {

class Scheduler;

// File icons from the desktop's icon theme by the file's type: the type is told from the name
// (and whether it is a folder) on a worker, so a slow or hung mount never stalls the main thread,
// and no file content is read. The theme lookup, which Qt allows on the main thread only, runs
// once per type and size; its pictures are kept. A missing file has no icon. Main thread only.
class ThemeFileIcons : public QObject, public FileIconSource
{
    Q_OBJECT
public:
    explicit ThemeFileIcons(Scheduler &scheduler, QObject *parent = nullptr);

    void load(const QUrl &url, QSize size, Completion done) override;

private:
    QImage render(const QStringList &iconNames, QSize size);

    Scheduler &m_scheduler;
    QHash<QString, QImage> m_rendered;
};

} // namespace sw
