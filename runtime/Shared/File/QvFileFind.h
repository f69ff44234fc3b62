#pragma once
// An iterator over the names in a folder that match a pattern ("*" any run of
// characters, "?" any one character, letters without regard to case; "." and
// ".." come back when the pattern matches them). Nothing is opened until the
// first getNext. A QvFileFind has identity: copying is deleted.

#include "platform/file/FileFind.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvFileFind
{
public:
    // Copies both; the folder gets a trailing "/".
    QvFileFind(const QvString& folder, const QvString& pattern);
    // Closes the search; a failure is logged at level 3.
    ~QvFileFind();
    QvFileFind(const QvFileFind&) = delete;
    QvFileFind& operator=(const QvFileFind&) = delete;

    // The next matching name (without folder). The first call opens the search:
    // ePreconditionFailed for an empty folder or pattern, eNotFound when nothing
    // matches or the folder is missing ("FindFirstFileExW()"). After the last name:
    // eEnd "QvFileFind::getNext() - No more files to find".
    QvResult getNext(QvString& name);
    // Ends the search; the next getNext starts over. Closing an idle search succeeds.
    QvResult close();

private:
    QvResult _findFirst(QvString& name);

    QvString _folder;
    QvString _pattern;
    platform::file::FileFind _find;
};
