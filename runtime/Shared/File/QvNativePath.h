#pragma once
// Paths between the runtime's UTF-16 texts and the UTF-8 byte paths of the
// file stand-ins. A name that is not valid UTF-8 on disk comes back with
// U+FFFD in place of the bad bytes (and then names another file).

#include <string>

#include "runtime/Shared/Code/QvTypes.h"

class QvString;

namespace QvNativePath {

std::string toNative(const QvString& path);
QvString fromNative(const std::string& path);

} // namespace QvNativePath
