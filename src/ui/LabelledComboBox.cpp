#include "ui/LabelledComboBox.h"

#include "ui/AccessibleRoles.h"

namespace sw {

LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    installAccessibleFactory();
}

} // namespace sw
