#include "ui/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace sw {

namespace {

const char *const RoleProperty = "stashwellAccessibleRole";

QAccessibleInterface *roleFactory(const QString &key, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(RoleProperty);
    // Asked for each class from the most derived up: answer for the widget's own class only, so
    // the interface is made once.
    if (!role.isValid() || key != QLatin1String(widget->metaObject()->className()))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(RoleProperty, int(role));
}

} // namespace sw
