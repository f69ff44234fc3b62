/*
 * Turns a schema into a zip with one Zipper, adding each pair by its native source path and entry
 * name, then closing once every pair has been tried.
 */
#include "wizard/lib/Archive/Archiver.h"

#include "wizard/lib/Archive/ArchiveSchema.h"
#include "wizard/lib/Zip/Zipper.h"

Archiver::Archiver(std::shared_ptr<ArchiveSchema> schema) : _schema(std::move(schema)) {}

Archiver::~Archiver() = default;

QvResult Archiver::run()
{
    Zipper zipper;
    const QvResult opened = zipper.open(_schema->getArchivePath());
    // Without an open zip nothing is added.
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    for (const ArchiveSchema::Entry& entry : _schema->getEntries()) {
        const QvResult added = zipper.addFile(entry.source, entry.entryName);
        if (added.failed()) added.logWarning(u"'%s' is left out of the archive", entry.sourcePath.getText());
    }
    const QvResult closed = zipper.close();
    // A successful close result is returned unchanged.
    return closed.failed() ? QvResult::errorReturned(closed, QV_LOCATION) : closed;
}
