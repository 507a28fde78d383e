#pragma once

#include "annotation/AnnotationKinds.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>

namespace sw {

// One mark on the picture. Points are normalised to the picture (0..1 across, y downwards,
// values outside allowed); sizes are in units of a picture 500 wide. Which points and fields
// count depends on the tool. Equality ignores the colour.
struct Annotation
{
    QUuid id = QUuid::createUuid();
    AnnotationTool tool = AnnotationTool::pencil;
    QColor color = Qt::red;
    double strokeWidth = 3;
    double opacity = 1.0;
    FillMode fillMode = FillMode::stroke;
    QList<QPointF> points;
    QString textContent;
    double fontSize = 16;
    double blurRadius = 10;
    BlurStyle blurStyle = BlurStyle::gaussian;
    qint64 stepNumber = 0;

    bool operator==(const Annotation &other) const;
    bool operator!=(const Annotation &other) const { return !(*this == other); }
};

using AnnotationList = QList<Annotation>;

} // namespace sw
