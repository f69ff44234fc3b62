/*
 * Checks an entry name by splitting it at each "/" and refusing it when any segment is empty, "."
 * or "..". Only "/" separates segments, so a backslash is an ordinary character of a segment.
 */
#include "wizard/lib/Zip/ZipEntryName.h"

#include <string_view>

#include "runtime/Shared/Strings/QvString.h"

namespace {

bool isRefusedSegment(std::u16string_view segment)
{
    return segment.empty() || segment == u"." || segment == u"..";
}

bool followsTheRule(std::u16string_view name)
{
    // An empty name is one empty segment; a leading "/" makes the first one empty.
    for (;;) {
        const std::size_t slash = name.find(u'/');
        // For example, "a/../b" passes "a", then fails at "..".
        if (isRefusedSegment(name.substr(0, slash))) return false;
        if (slash == std::u16string_view::npos) return true;
        name.remove_prefix(slash + 1);
    }
}

} // namespace

QvResult checkZipEntryName(const QvString& entryName)
{
    if (followsTheRule(std::u16string_view(entryName.getText(), entryName.getLength())))
        return QvResult(QvError::eNoError);
    return QvResult::errorReturned(
        QvResult(QvError::eBadParameter, u"The entry name '%s' is not a relative path of named folders",
                 entryName.getText()),
        QV_LOCATION);
}
