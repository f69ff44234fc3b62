/*
 * Builds a schema for an archive path and an archiver that shares it. Both objects are made before
 * either out is set, so a failed allocation leaves the caller's pointers as they were.
 */
#include "wizard/lib/Archive/ArchiveFactory.h"

#include <new>

#include "wizard/lib/Archive/ArchiveSchema.h"
#include "wizard/lib/Archive/Archiver.h"

QvResult ArchiveFactory::create(const QvString& archivePath, std::shared_ptr<Archiver>& archiver,
                                std::shared_ptr<ArchiveSchema>& schema)
{
    try {
        auto newSchema = std::make_shared<ArchiveSchema>(archivePath);
        auto newArchiver = std::make_shared<Archiver>(newSchema);
        schema = std::move(newSchema);
        archiver = std::move(newArchiver);
    } catch (const std::bad_alloc&) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}
