/*
 * Opens one report file with the report's shared settings and returns QvFile::open's result.
 */
#include "wizard/lib/Report/WizReportFile.h"

#include "runtime/Shared/File/QvFile.h"

QvResult openReportFile(QvFile& file, const QvString& path)
{
    return file.open(path, QvFile::kAccessWrite, QvFile::kCreateAlways,
                     QvFile::kFlagTextMode | QvFile::kFlagNoFollow, QvFile::kShareRead);
}
