/*
 * Checks that a name is start, then exactly eight characters from 0-9 and A-F, then end. With
 * start "qv" and end ".tmp", "qv1A2B3C4D.tmp" passes and "qv1a2b3c4d.tmp" fails.
 */
#include "tests/support/TemporaryNameForm.h"

#include <algorithm>

namespace qvtest {

bool hasTemporaryNameForm(const std::string& path, const std::string& start, const std::string& end)
{
    if (path.size() != start.size() + 8 + end.size() || path.compare(0, start.size(), start) != 0 ||
        path.compare(path.size() - end.size(), end.size(), end) != 0) {
        return false;
    }
    return std::all_of(path.begin() + static_cast<long>(start.size()),
                       path.begin() + static_cast<long>(start.size() + 8),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

} // namespace qvtest
