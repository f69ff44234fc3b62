#pragma once
// The wizard's private temporary folder: "<temporary folder>/morvane-<uid>/",
// the place for everything the application would otherwise put straight into the
// temporary folder (its log folders, the fallback log, the report results). The
// temporary folder is shared by all users; this one is open to its owner only
// (platform/file/PrivateFolder.h). When the named folder cannot be used, a folder
// "morvane-<uid>-XXXXXX" is made instead, a warning is logged, and that folder is
// answered for the rest of the process (while the temporary folder stays the same).

#include "runtime/Shared/Code/QvResult.h"

class QvString;

// out = the folder with a trailing "/": eNoError; the failure of reading the
// temporary folder or of making the folder (named "mkdir()") with context.
QvResult getPrivateTempFolder(QvString& out);
