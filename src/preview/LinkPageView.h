#pragma once

#include "core/ClipboardItem.h"

#include <QUrl>
#include <QWidget>

class QLabel;

namespace sw {

class LinkImageStore;
class Scheduler;

// The body of a link's preview: what the link preview fetched for the page (picture, title,
// address) on a plain card. The page itself is never loaded here; "Open in <browser>" below opens
// it. Main thread only.
class LinkPageView : public QWidget
{
    Q_OBJECT
public:
    LinkPageView(const ClipboardItem &item, const QUrl &url, const LinkImageStore *store,
                 Scheduler &scheduler, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    QString titleText() const;

private:
    QUrl m_url;
    QLabel *m_picture = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace sw
