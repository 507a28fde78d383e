/*
 * Compares two marks field by field, id included; plain numbers such as opacity must match
 * exactly, while points compare with QPointF's own small tolerance.
 */
#include "annotation/Annotation.h"

namespace sw {

bool Annotation::operator==(const Annotation &other) const
{
    return id == other.id && tool == other.tool && strokeWidth == other.strokeWidth &&
           opacity == other.opacity && fillMode == other.fillMode && points == other.points &&
           textContent == other.textContent && fontSize == other.fontSize &&
           blurRadius == other.blurRadius && blurStyle == other.blurStyle &&
           stepNumber == other.stepNumber;
}

} // namespace sw
