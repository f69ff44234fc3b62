#pragma once
// Makes the schema and the archiver of one archive.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class ArchiveSchema;
class Archiver;
class QvString;

class ArchiveFactory
{
public:
    ArchiveFactory() = delete;

    // A new schema for the archive path and an archiver over it; eNoMemory
    // when they cannot be made (the outs are then left as they were).
    static QvResult create(const QvString& archivePath, std::shared_ptr<Archiver>& archiver,
                           std::shared_ptr<ArchiveSchema>& schema);
};
