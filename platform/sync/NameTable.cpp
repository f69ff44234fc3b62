#include "platform/sync/NameTable.h"

namespace platform::sync {

namespace {
constexpr std::u16string_view kGlobalPrefix = u"Global\\";
constexpr std::u16string_view kLocalPrefix = u"Local\\";
} // namespace

NameTable& NameTable::instance()
{
    // Never destroyed: objects may be released by threads still running at exit.
    static NameTable* table = new NameTable;
    return *table;
}

void NameTable::forget(const std::u16string& key)
{
    std::lock_guard guard(_lock);
    auto found = _entries.find(key);
    // A newer object may already hold the name again.
    if (found != _entries.end() && found->second.expired()) _entries.erase(found);
}

uint32_t NameTable::_keyOf(std::u16string_view name, std::u16string& key)
{
    if (name.size() > kMaximumNameLength) return kErrorFilenameExceedsRange;

    std::u16string_view prefix = kLocalPrefix;
    std::u16string_view rest = name;
    if (name.starts_with(kGlobalPrefix)) {
        prefix = kGlobalPrefix;
        rest.remove_prefix(kGlobalPrefix.size());
    } else if (name.starts_with(kLocalPrefix)) {
        rest.remove_prefix(kLocalPrefix.size());
    }
    if (rest.empty()) return kErrorInvalidName;
    // Object directories below the namespaces do not exist here.
    if (rest.find(u'\\') != std::u16string_view::npos) return kErrorPathNotFound;

    key.assign(prefix);
    key.append(rest);
    return kErrorSuccess;
}

} // namespace platform::sync
