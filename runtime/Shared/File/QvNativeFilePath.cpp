/*
 * Holds a path as raw file-system bytes and converts it from or to runtime text only through
 * QvNativePath. fromBytes and joined keep name bytes unconverted.
 */
#include "runtime/Shared/File/QvNativeFilePath.h"

#include <utility>

#include "runtime/Shared/File/QvNativePath.h"
#include "runtime/Shared/Strings/QvString.h"

QvNativeFilePath::QvNativeFilePath(const QvString& path) : _bytes(QvNativePath::toNative(path)) {}

QvNativeFilePath QvNativeFilePath::fromBytes(std::string bytes)
{
    QvNativeFilePath path;
    path._bytes = std::move(bytes);
    return path;
}

QvString QvNativeFilePath::text() const
{
    return QvNativePath::fromNative(_bytes);
}

QvNativeFilePath QvNativeFilePath::joined(const std::string& name) const
{
    std::string bytes = _bytes;
    // An empty path joined with "b" stays relative as "b".
    if (!bytes.empty() && bytes.back() != '/') bytes += '/';
    return fromBytes(bytes + name);
}
