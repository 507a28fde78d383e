/*
 * Names the type strings that clipboard content is keyed by, so that writers and readers compare
 * the same text. Being inline, each constant is one object shared by the source files that include
 * it.
 */
#pragma once

#include <QString>

namespace sw::PasteboardType {

// The type names the code speaks; the X11 backend maps them onto MIME targets.
inline const QString String = QStringLiteral("public.utf8-plain-text");
inline const QString PNG = QStringLiteral("public.png");
inline const QString JPEG = QStringLiteral("public.jpeg");
inline const QString TIFF = QStringLiteral("public.tiff");
inline const QString RTF = QStringLiteral("public.rtf");
inline const QString HTML = QStringLiteral("public.html");
// PasteboardContent::setFileURLs() lists this type without storing bytes for it.
inline const QString FileURL = QStringLiteral("public.file-url");
inline const QString URL = QStringLiteral("public.url");
inline const QString Concealed = QStringLiteral("org.nspasteboard.ConcealedType");
inline const QString Transient = QStringLiteral("org.nspasteboard.TransientType");
inline const QString ClipboardItemId = QStringLiteral("com.varnhollow.stashwell.clipboard-item-id");

} // namespace sw::PasteboardType
