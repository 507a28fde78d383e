#pragma once

#include <QByteArray>
#include <QString>

namespace sw {

// Whole-file writes that never leave a half-written file: a temporary file in the same folder
// replaces the target. New files are readable by the owner only. Safe from any thread.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace sw
