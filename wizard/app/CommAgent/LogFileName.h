#pragma once
// How the logging service turns a log file name into the file it writes.

#include "runtime/Shared/Code/QvResult.h"

class QvString;

// The pattern of a rotating set of log files: a file name whose base name (the
// name without folder and extension) holds "%" is its own pattern; otherwise
// "_%02u" follows the base name, so ".../x.log" gives ".../x_%02u.log". A "%" in
// the folder part (and in a base name without "%") is doubled so that it stays
// literal. eNoError.
QvResult makeRotationPattern(const QvString& path, QvString& pattern);

// out = the file to write for the name: the name itself, or, when it has no
// folder part, the program file's full path with the name appended directly.
// With rotate, the first free name of the rotation pattern from 0 to 99 (the
// name after it is deleted when it exists; when all exist, the name of 0 is
// deleted and used; QvFile::getRotatingFileName). eBadParameter (2005) for an
// empty name; eNotFound (2008) for an empty result; failures with context.
QvResult prepareLogFileName(const QvString& name, bool rotate, QvString& out);
