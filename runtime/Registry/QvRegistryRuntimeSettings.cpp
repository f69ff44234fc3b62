/*
 * Reads one 32-bit runtime switch from the registry through plain entries, trying four key and
 * root pairs in a fixed order and keeping the first value that reads successfully.
 */
#include "runtime/Registry/QvRegistryRuntimeSettings.h"

#include "platform/process/ProcessEntry.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Registry/QvClearEntry.h"

namespace {

QvString executableFileName()
{
    const std::string path = platform::process::currentExecutablePath();
    // rfind gives npos for a path with no '/', and npos + 1 wraps to 0, so the whole path is kept;
    // "/opt/tool/run" gives "run".
    return QvNativeText::fromUTF8(path.substr(path.rfind('/') + 1));
}

} // namespace

bool QvRegistryRuntimeSettings::read(const QvChar* area, const QvChar* valueName, int32& value)
{
    if (area == nullptr || valueName == nullptr) return false;
    const QvString key = QvString(u"SOFTWARE/Vaskel/") + area + u"/";
    const QvString specificKey = key + executableFileName() + u"/";
    const struct
    {
        const QvString& path;
        int32 root;
    } lookups[] = {
        {specificKey, QvClearEntry::kCurrentUser},
        {key, QvClearEntry::kCurrentUser},
        {specificKey, QvClearEntry::kLocalMachine},
        {key, QvClearEntry::kLocalMachine},
    };
    // Any failed read moves on to the next pair; value is assigned only on success, so a false
    // return leaves it as the caller set it.
    for (const auto& lookup : lookups) {
        int32 found = 0;
        if (QvClearEntry(lookup.path, lookup.root).getInt32(valueName, found, 0).succeeded()) {
            value = found;
            return true;
        }
    }
    return false;
}
