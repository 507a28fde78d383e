#pragma once

#include "quickactions/DetectedContentType.h"

#include <QString>
#include <QUuid>

namespace sw {

// One colour written in a text, as the colour chips show it.
struct DetectedColor
{
    // Fresh for every colour of every detection.
    QUuid id = QUuid::createUuid();
    // The matched text: "#" and six digits, or an rgb()/hsl() call up to its third number,
    // without the closing parenthesis.
    QString raw;
    ColorChannels color;
};

} // namespace sw
