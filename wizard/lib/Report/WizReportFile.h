#pragma once
// How the report's files are opened: for writing, created anew (an existing
// file is emptied), readable by others meanwhile, in text mode (UTF-8, every
// line end CR LF), and never through a symbolic link in place of the file.

#include "runtime/Shared/Code/QvResult.h"

class QvFile;
class QvString;

// The file's open answer (see QvFile::open).
QvResult openReportFile(QvFile& file, const QvString& path);
