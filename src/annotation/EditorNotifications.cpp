/*
 * Holds one process-wide object, made on first use, that turns each post call into a posted
 * signal.
 */
#include "annotation/EditorNotifications.h"

namespace sw {

EditorNotifications &EditorNotifications::instance()
{
    static EditorNotifications notifications;
    return notifications;
}

void EditorNotifications::post(const QString &name, const QObject *panel,
                               const QVariantMap &userInfo)
{
    Q_EMIT posted(name, panel, userInfo);
}

} // namespace sw
