#pragma once
// The rule for the names a zip entry may carry, so that every common zip tool
// extracts it inside the folder it extracts into: a relative path of named
// folders and a file name, separated by "/". Refused: an empty name, a leading
// "/", and any segment that is empty (as in "a//b" or "a/"), "." or "..".

#include "runtime/Shared/Code/QvResult.h"

class QvString;

// eNoError for a name the rule allows, else eBadParameter naming the entry.
QvResult checkZipEntryName(const QvString& entryName);
