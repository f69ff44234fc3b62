#pragma once
// Writes the archive that a schema describes: opens a Zipper on the schema's
// archive path, adds its entries in the schema's order and closes the zip.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class ArchiveSchema;

class Archiver
{
public:
    explicit Archiver(std::shared_ptr<ArchiveSchema> schema);
    virtual ~Archiver();
    Archiver(const Archiver&) = delete;
    Archiver& operator=(const Archiver&) = delete;

    // Works on a copy of the entries: the schema is not changed. A file that
    // cannot be added (vanished, unreadable, not a regular file, past the zip's
    // limits) is left out and logged at level 2 with its path and result. Fails
    // when the zip cannot be opened or closed, so also when no file could be
    // added; then no zip is left.
    virtual QvResult run();

private:
    std::shared_ptr<ArchiveSchema> _schema;
};
