#pragma once

#include "platform/TextRecognizer.h"

#include <QByteArray>
#include <QImage>
#include <QList>

namespace sw {

// What the program and the Tesseract module (libstashwell_tesseract.so beside the program,
// platform/tesseract/engine) share: Tesseract and the libraries under it (image codecs, a web
// client, TLS: a third of the program's libraries) are loaded with the first recognition, not
// at every start.
namespace TesseractEngine {

enum class Outcome { Recognized, DataUnusable, DeadlineExceeded, Failed };

// Recognises the lines of a grey picture (Format_Grayscale8) with the language data in memory,
// within the deadline; the boxes are normalised as RecognizedLine says. Safe from any thread.
using Recognize = Outcome (*)(const QByteArray &languageData, const QImage &grey, int sourceDpi,
                              int deadlineMs, QList<RecognizedLine> &lines);
inline constexpr char RecognizeSymbol[] = "stashwell_tesseract_recognize";

} // namespace TesseractEngine

} // namespace sw
