/*
 * Parses a "/"-separated path into a list of non-empty components, a root flag and a flag saying
 * whether the last component is a file name, and toString rebuilds the text from them. Each static
 * part operation parses the given path, checks that the selected part exists, edits the components
 * or flags (the file name through _setFileName) and only then writes the rebuilt text back, so a
 * failing call leaves the path as it was. Helpers split a file name at its last dot. The
 * module-name calls convert native UTF-8 paths through QvNativePath.
 */
#include "runtime/Shared/File/QvFileSpec.h"

#include <string>

#include "platform/file/ModuleFileName.h"
#include "runtime/Shared/File/QvFileResults.h"
#include "runtime/Shared/File/QvNativePath.h"

namespace {

constexpr QvChar kSeparator = u'/';
// The module-name buffer of the Win32 call this stands for: a name that fills it
// was cut.
constexpr uint32 kModuleNameBufferSize = 520;

// The index of the last "." of a file name, or -1.
int32 lastDotOf(const QvString& name)
{
    // Scanning from the end finds the last dot: "name.tar.gz" answers 8, giving base name
    // "name.tar" and extension "gz"; ".bashrc" answers 0 and so has an empty base name.
    for (int32 index = static_cast<int32>(name.getLength()) - 1; index >= 0; --index) {
        if (name.charAt(index) == u'.') return index;
    }
    return -1;
}

QvString baseNameOf(const QvString& name)
{
    const int32 dot = lastDotOf(name);
    return dot < 0 ? name : name.left(dot);
}

QvString extensionOf(const QvString& name)
{
    const int32 dot = lastDotOf(name);
    // A trailing dot, as in "a.", gives an empty extension, which removePart treats the same as no
    // dot.
    return dot < 0 ? QvString() : name.substr(dot + 1);
}

bool containsSeparator(const QvString& text)
{
    for (uint32 index = 0; index < text.getLength(); ++index) {
        if (text.charAt(static_cast<int32>(index)) == kSeparator) return true;
    }
    return false;
}

QvResult notFound(const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(QvError::eNotFound, file, line, function);
}

QvResult badParameter(const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(QvError::eBadParameter, file, line, function);
}

} // namespace

QvFileSpec::QvFileSpec(const QvString& path, bool isFolder)
{
    const QvChar* text = path.getText();
    const uint32 length = path.getLength();
    // Only a leading "/" marks the root; it is never kept as a component.
    _hasRoot = length > 0 && text[0] == kSeparator;

    uint32 start = 0;
    // Running on to index == length closes the last component, and empty runs between separators
    // are skipped, so "/a//b/" gives just "a" and "b".
    for (uint32 index = 0; index <= length; ++index) {
        if (index == length || text[index] == kSeparator) {
            if (index > start) {
                QvString component;
                component.append(text + start, static_cast<int32>(index - start));
                _components.push_back(component);
            }
            start = index + 1;
        }
    }
    // A trailing "/" makes the last component a folder: "/a/b" has file name "b", "/a/b/" has
    // none. The empty check comes first, so text[length - 1] is read only when there is text.
    _hasFileName = !isFolder && !_components.empty() && text[length - 1] != kSeparator;
}

bool QvFileSpec::hasDirectories() const
{
    return _directoryCount() > 0;
}

uint32 QvFileSpec::_directoryCount() const
{
    // _hasFileName is only true with at least one component, so this subtraction never wraps below
    // zero.
    return static_cast<uint32>(_components.size()) - (_hasFileName ? 1 : 0);
}

QvString QvFileSpec::_fileName() const
{
    return _hasFileName ? _components.back() : QvString();
}

void QvFileSpec::_setFileName(const QvString& name)
{
    // The old name is dropped first; an empty name leaves the path holding folders only.
    if (_hasFileName) _components.pop_back();
    _hasFileName = name.getLength() > 0;
    if (_hasFileName) _components.push_back(name);
}

QvString QvFileSpec::toString() const
{
    QvString text = _getPart(eRootAndDirectories);
    if (_hasFileName) text += _components.back();
    return text;
}

QvString QvFileSpec::_getPart(int32 selector) const
{
    QvString part;
    switch (selector) {
    case eRoot:
        if (_hasRoot) part = u"/";
        break;
    case eDirectories:
    case eRootAndDirectories:
        // For "/dir/sub/name" this builds "dir/sub/", and it adds the leading "/" only for
        // eRootAndDirectories.
        if (selector == eRootAndDirectories && _hasRoot) part = u"/";
        for (uint32 index = 0; index < _directoryCount(); ++index) {
            part += _components[index];
            part += u"/";
        }
        break;
    case eBaseName:
        part = baseNameOf(_fileName());
        break;
    case eExtension:
        part = extensionOf(_fileName());
        break;
    case eFileName:
        part = _fileName();
        break;
    case eLastComponent:
        if (!_components.empty()) part = _components.back();
        break;
    default:
        break;
    }
    return part;
}

void QvFileSpec::getPart(QvString& out, int32 selector, const QvString& path)
{
    // The path is parsed as a file path, so eDirectories of "a/b" is "a/" while that of "a/b/" is
    // "a/b/".
    out = QvFileSpec(path)._getPart(selector);
}

QvResult QvFileSpec::removePart(int32 selector, QvString& path)
{
    QvFileSpec parsed(path);
    switch (selector) {
    case eRoot:
        if (!parsed._hasRoot) return notFound(QV_LOCATION);
        parsed._hasRoot = false;
        break;
    case eDirectories:
        if (!parsed.hasDirectories()) return notFound(QV_LOCATION);
        // Erasing the leading _directoryCount components leaves only the file name, and the root
        // stays: "/a/b.txt" becomes "/b.txt".
        parsed._components.erase(parsed._components.begin(),
                               parsed._components.begin() + parsed._directoryCount());
        break;
    case eBaseName: {
        const QvString name = parsed._fileName();
        const int32 dot = lastDotOf(name);
        // There is no base name when there is no file name or when the name's last dot is its
        // first character, as in ".txt". Otherwise "b.txt" becomes ".txt" and "b" goes altogether.
        if (baseNameOf(name).getLength() == 0) return notFound(QV_LOCATION);
        parsed._setFileName(dot < 0 ? QvString() : name.substr(dot));
        break;
    }
    case eExtension: {
        const QvString name = parsed._fileName();
        if (extensionOf(name).getLength() == 0) return notFound(QV_LOCATION);
        // Cutting at the last dot drops the dot as well: "a.tar.gz" becomes "a.tar".
        parsed._setFileName(name.left(lastDotOf(name)));
        break;
    }
    case eFileName:
        if (!parsed._hasFileName) return notFound(QV_LOCATION);
        parsed._setFileName(QvString());
        break;
    case eRootAndDirectories:
        if (!parsed._hasRoot) return notFound(QV_LOCATION);
        parsed._hasRoot = false;
        parsed._components.erase(parsed._components.begin(),
                               parsed._components.begin() + parsed._directoryCount());
        break;
    case eLastComponent:
        if (parsed._components.empty()) return notFound(QV_LOCATION);
        parsed._components.pop_back();
        // Everything left is a folder, so "/a/b" comes back as "/a/".
        parsed._hasFileName = false;
        break;
    default:
        return badParameter(QV_LOCATION);
    }
    // The text is rebuilt from the components, so runs of "/" in the input come back collapsed.
    path = parsed.toString();
    return QvResult(QvError::eNoError);
}

QvResult QvFileSpec::setPart(int32 selector, QvString& path, const QvString& newPart)
{
    QvString part;
    // The replacement is the same part of newPart, so eFileName with "x/y.txt" uses only "y.txt".
    getPart(part, selector, newPart);
    if (part.getLength() == 0) {
        // A bare extension such as "txt"; it must stay one name.
        if (selector != eExtension || newPart.getLength() == 0 || containsSeparator(newPart))
            return badParameter(QV_LOCATION);
        // A bare extension is used as it stands, so "txt" and ".txt" both set the extension "txt".
        part = newPart;
    }

    QvFileSpec parsed(path);
    switch (selector) {
    case eRoot:
        // There is one root only: nothing changes but the check.
        if (!parsed._hasRoot) return notFound(QV_LOCATION);
        break;
    case eDirectories:
    case eRootAndDirectories: {
        // part already ends with "/", so every component of it is a folder; a newPart of "x/y"
        // contributes only "x".
        const QvFileSpec folders(part, true);
        // eDirectories needs existing folders, but eRootAndDirectories is satisfied by a root
        // alone: "/b.txt" given "/x/" becomes "/x/b.txt".
        if (selector == eDirectories ? !parsed.hasDirectories() : !(parsed._hasRoot || parsed.hasDirectories()))
            return notFound(QV_LOCATION);
        if (folders._components.empty() || (selector == eRootAndDirectories && !folders._hasRoot))
            return badParameter(QV_LOCATION);
        const QvString fileName = parsed._fileName();
        parsed._components = folders._components;
        // Cleared before _setFileName so that call does not pop the last new folder as if it were
        // the old file name.
        parsed._hasFileName = false;
        parsed._setFileName(fileName);
        // For eDirectories the path keeps its own root flag.
        if (selector == eRootAndDirectories) parsed._hasRoot = true;
        break;
    }
    case eBaseName: {
        if (!parsed._hasFileName) return notFound(QV_LOCATION);
        const QvString name = parsed._fileName();
        const int32 dot = lastDotOf(name);
        // The old extension and its dot are kept: base "new" on "a.tar.gz" gives "new.gz".
        parsed._setFileName(dot < 0 ? part : part + name.substr(dot));
        break;
    }
    case eExtension:
        if (!parsed._hasFileName) return notFound(QV_LOCATION);
        // The base name stays and the dot is added: "a.tar.gz" with "txt" gives "a.tar.txt", and
        // "a" with "txt" gives "a.txt".
        parsed._setFileName(baseNameOf(parsed._fileName()) + u"." + part);
        break;
    case eFileName:
        if (!parsed._hasFileName) return notFound(QV_LOCATION);
        parsed._setFileName(part);
        break;
    case eLastComponent:
        if (parsed._components.empty()) return notFound(QV_LOCATION);
        // Replaced in place with the file-name flag untouched, so a folder stays a folder and a
        // file name stays a file name.
        parsed._components.back() = part;
        break;
    default:
        return badParameter(QV_LOCATION);
    }
    path = parsed.toString();
    return QvResult(QvError::eNoError);
}

QvString QvFileSpec::toBackslashes(const QvString& path)
{
    return path;
}

QvResult QvFileSpec::collapseBackslashes(QvString& path)
{
    const uint32 length = path.getLength();
    std::u16string collapsed;
    collapsed.reserve(length);
    for (uint32 index = 0; index < length; ++index) {
        const QvChar character = path.charAt(static_cast<int32>(index));
        // A "/" is skipped only when the text kept so far already ends with one: "a//b///c"
        // becomes "a/b/c".
        if (character == kSeparator && !collapsed.empty() && collapsed.back() == kSeparator) continue;
        collapsed += character;
    }
    // An equal length means nothing was collapsed, so the path is left untouched.
    if (collapsed.size() != length) path = collapsed;
    return QvResult(QvError::eNoError);
}

QvResult QvFileSpec::addTrailingBackslash(QvString& path)
{
    const uint32 length = path.getLength();
    if (length > 0 && path.charAt(static_cast<int32>(length - 1)) != kSeparator) path += u"/";
    return QvResult(QvError::eNoError);
}

QvResult QvFileSpec::getModuleFileName(QvString& out)
{
    std::string native;
    // A non-zero platform error becomes a failure named after the Win32 call.
    if (const uint32 error = platform::file::moduleFileName(native); error != 0)
        return QV_FILE_CALL_FAILED(u"GetModuleFileName()", error);
    out = QvNativePath::fromNative(native);
    return QvResult(QvError::eNoError);
}

QvResult QvFileSpec::getThisModuleFileName(QvString& out)
{
    std::string native;
    // The address of this function lies inside the module that holds this code, and that is the
    // module whose name is looked up.
    const void* thisCode = reinterpret_cast<const void*>(&QvFileSpec::getThisModuleFileName);
    if (const uint32 error = platform::file::moduleFileNameOfAddress(thisCode, native); error != 0)
        return QV_FILE_CALL_FAILED(u"GetModuleHandleEx()", error);
    QvString name = QvNativePath::fromNative(native);
    if (name.getLength() >= kModuleNameBufferSize)
        return QvResult::errorReturned(QvError::eTooLong, QV_LOCATION);
    out = name;
    return QvResult(QvError::eNoError);
}
