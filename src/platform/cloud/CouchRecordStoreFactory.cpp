#include "platform/cloud/CouchRecordStoreFactory.h"

#include "platform/cloud/CouchAccountFile.h"
#include "platform/cloud/CouchDatabase.h"
#include "platform/cloud/UnconfiguredRecordStore.h"

#include <QDir>

namespace sw {

std::unique_ptr<RecordStore> makeCouchRecordStore(const QString &configDir)
{
    if (auto account =
            CouchAccountFile::load(QDir(configDir).filePath(CouchAccountFile::fileName())))
        return std::make_unique<CouchDatabase>(std::move(*account));
    return std::make_unique<UnconfiguredRecordStore>();
}

} // namespace sw
