#include "ui/LabelledComboBox.h"

#include "ui/AccessibleFactory.h"

namespace sw {

LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    installAccessibleFactory();
}

} // namespace sw
