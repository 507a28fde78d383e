/*
 * Turns the reason a reading failed into the sentence the user sees, with the detail text added or
 * used alone where the kind calls for it.
 */
#include "transfer/PasteImportError.h"

namespace sw {

QString PasteImportError::localizedDescription() const
{
    switch (kind) {
    case Kind::Unreadable:
        return QStringLiteral("Paste\u2019s data couldn\u2019t be read: ") + detail;
    case Kind::NotPasteFolder:
        return QStringLiteral("That folder doesn\u2019t contain Paste\u2019s data (no db.sqlite). "
                              "Choose the folder named com.wiheads.paste or "
                              "com.wiheads.paste-setapp.");
    case Kind::UnsupportedVersion:
        return QStringLiteral(
            "This version of Paste stores its data in a way Stashwell can\u2019t read yet.");
    case Kind::TimedOut:
        return QStringLiteral("Reading Paste\u2019s data took too long and was stopped. "
                              "Nothing was imported.");
    case Kind::Cancelled:
        return QStringLiteral("The import was stopped. Nothing was imported.");
    case Kind::FileSystem:
        // Here the detail is already a whole message from the reader, so it leaves the switch and
        // is returned below as it stands.
        break;
    }
    return detail;
}

} // namespace sw
