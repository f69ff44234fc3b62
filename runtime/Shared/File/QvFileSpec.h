#pragma once
// A path split into its parts, with operations that read, remove or replace one
// part of a path text.
//
// Paths are native POSIX paths: "/" separates the parts and a leading "/" is the
// root; there are no drives or network roots, "\" is an ordinary character of a
// name, and repeated "/" count as one. A path that ends with "/" (or a QvFileSpec
// built as a folder) has no file name.
//
// Part selectors, for "/dir/sub/name.tar.gz":
//   0 root, "/" (empty for a relative path)     4 file name, "name.tar.gz"
//   1 directories, "dir/sub/"                    5 root and directories, "/dir/sub/"
//   2 base name up to the last ".", "name.tar"   6 last component (file or folder),
//   3 extension after the last ".", "gz"           "name.tar.gz"
// Directory parts are returned with a "/" after each folder.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvFileSpec
{
public:
    enum PartSelector : int32
    {
        eRoot = 0,
        eDirectories = 1,
        eBaseName = 2,
        eExtension = 3,
        eFileName = 4,
        eRootAndDirectories = 5,
        eLastComponent = 6,
    };

    // Parses the path; with isFolder every component is a folder.
    explicit QvFileSpec(const QvString& path, bool isFolder = false);

    // Root and directories, each followed by "/", then the file name when there is one.
    QvString toString() const;

    bool hasRoot() const { return _hasRoot; }
    bool hasDirectories() const;
    bool hasFileName() const { return _hasFileName; }

    // The part of the path, or an empty text when the path has no such part (or the
    // selector is unknown).
    static void getPart(QvString& out, int32 selector, const QvString& path);

    // Removes the part from the path (parsed as a file path) and stores the rest:
    // 0 the root; 1 the directories; 2 the base name, leaving "." and the extension
    // (a name without "." goes altogether); 3 the extension and its dot; 4 the file
    // name; 5 root and directories (needs a root); 6 the last component.
    // eNotFound when the path has no such part (2: no base name, 3: no extension),
    // eBadParameter for an unknown selector; the path is unchanged on failure.
    static QvResult removePart(int32 selector, QvString& path);

    // Replaces a part of the path with the same part of newPart (getPart of it; for
    // selector 3 a text without "." is the extension itself). eBadParameter when
    // newPart has no such part (or an extension holds "/"), eNotFound when the path
    // has nothing to replace; 1 and 5 take newPart as folders and need a non-empty
    // directory list, 5 also a root. Setting an extension on a name without one adds
    // the dot. The path is unchanged on failure.
    static QvResult setPart(int32 selector, QvString& path, const QvString& newPart);

    // The path in native form. "\" is no separator on POSIX, so this is the text itself.
    static QvString toBackslashes(const QvString& path);
    // Collapses every run of "/" to one. Always eNoError.
    static QvResult collapseBackslashes(QvString& path);
    // Appends "/" unless the path ends with one. An empty path stays empty: it would
    // otherwise turn into the root. Always eNoError.
    static QvResult addTrailingBackslash(QvString& path);

    // The full path of the process's executable; failure named "GetModuleFileName()".
    static QvResult getModuleFileName(QvString& out);
    // The full path of the module that holds this code; eTooLong for a path of 520
    // characters or more; failure named "GetModuleHandleEx()".
    static QvResult getThisModuleFileName(QvString& out);

private:
    QvString _getPart(int32 selector) const;
    QvString _fileName() const;
    // The folders: all components but the file name.
    uint32 _directoryCount() const;
    void _setFileName(const QvString& name);

    std::vector<QvString> _components;  // without the root
    bool _hasRoot = false;
    bool _hasFileName = false;
};
