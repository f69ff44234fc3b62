#pragma once
// An iterator over the names in a folder that match a pattern ("*" any run of
// characters, "?" any one character, letters without regard to case; "." and
// ".." come back when the pattern matches them). Nothing is opened until the
// first getNext. A QvFileFind has identity: copying is deleted.

#include <string>

#include "platform/file/FileFind.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/File/QvNativeFilePath.h"
#include "runtime/Shared/Strings/QvString.h"

class QvFileFind
{
public:
    // Copies both; the folder gets a trailing "/".
    QvFileFind(const QvString& folder, const QvString& pattern);
    // The same for a folder in its native bytes (one found by a search).
    QvFileFind(const QvNativeFilePath& folder, const QvString& pattern);
    // Closes the search; a failure is logged at level 3.
    ~QvFileFind();
    QvFileFind(const QvFileFind&) = delete;
    QvFileFind& operator=(const QvFileFind&) = delete;

    // The next matching name (without folder). The first call opens the search:
    // ePreconditionFailed for an empty folder or pattern, eNotFound when nothing
    // matches or the folder is missing ("FindFirstFileExW()"). After the last name:
    // eEnd "QvFileFind::getNext() - No more files to find".
    QvResult getNext(QvString& name);
    // The same, with the name's bytes as the folder lists them: a name that is
    // not valid UTF-8 opens its file only by these (name has U+FFFD for them).
    QvResult getNext(QvString& name, std::string& nativeName);
    // Ends the search; the next getNext starts over. Closing an idle search succeeds.
    QvResult close();

private:
    QvResult _findFirst(std::string& nativeName);

    QvNativeFilePath _folder;
    QvString _pattern;
    platform::file::FileFind _find;
};
