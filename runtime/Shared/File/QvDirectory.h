#pragma once
// Folder functions: create, create with parents, test, and the current, system
// and temporary folders. All static. The folders the getters return end with "/".

#include "runtime/Shared/Code/QvResult.h"

class QvString;

class QvDirectory
{
public:
    QvDirectory() = delete;

    // Creates one folder (mode 0777 less the umask). ePreconditionFailed for an empty
    // path; a failure is the Win32 error named "CreateDirectory()" with the line
    // "Unable to create directory "<path>"" (eExists when the name is taken).
    static QvResult create(const QvString& path);
    // Creates the folder and every missing folder on its way. A folder that exists
    // already, or is created by someone else meanwhile, is success; a file in the way
    // answers eExists.
    static QvResult createRecursive(const QvString& path);
    // eYes only for an existing folder (links to folders count), eNo otherwise; a
    // failure other than a missing name is eNo carrying the Win32 error's message
    // ("SHGetFileInfo"). ePreconditionFailed for an empty path.
    static QvResult exists(const QvString& path);

    static QvResult getCurrentDirectory(QvString& out);
    // The stand-ins' system folder (platform/paths/SystemFolder.h).
    static QvResult getSystemDirectory(QvString& out);
    // $TMPDIR, else /tmp.
    static QvResult getTempDirectory(QvString& out);
    static QvResult setCurrentDirectory(const QvString& path);

    // Creates a new empty folder "<prefix, 3 characters><8 hex digits>.TMP" in the
    // base folder (exclusively, mode 0700) and answers its path with a trailing "/".
    // The folder stays as the name's reservation: no one else can be handed it.
    // eBadParameter for an empty base folder or a prefix with "/"; failures named
    // "GetTempFileName()".
    static QvResult getUniqueName(const QvString& baseFolder, const QvString& prefix, QvString& out);
    // The same: the new folder is created by getUniqueName already.
    static QvResult createTempDirectory(const QvString& baseFolder, const QvString& prefix, QvString& out);
};
