#pragma once
// The key of a container's member map: a member name copied into the tree's
// allocator. Names are ordered by their UTF-16 code units as unsigned numbers, a
// name that is a leading part of another first; lookups compare against the
// caller's text in place (QvMemberNameLess is transparent), so only an insertion
// copies a name.

#include <string_view>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvAllocator;

class QvMemberName
{
public:
    // Throws std::bad_alloc when the copy cannot be had; the member map's
    // insertion then fails as a whole.
    QvMemberName(std::u16string_view name, QvAllocator* allocator);
    QvMemberName(const QvMemberName&) = delete;
    QvMemberName& operator=(const QvMemberName&) = delete;

    const QvString& getName() const { return _name; }
    // Zero-terminated, never null.
    const QvChar* getText() const { return _name.getText(); }
    std::u16string_view view() const { return std::u16string_view(_name.getText(), _name.getLength()); }

private:
    QvString _name;
};

struct QvMemberNameLess
{
    using is_transparent = void;

    bool operator()(const QvMemberName& left, const QvMemberName& right) const { return left.view() < right.view(); }
    bool operator()(std::u16string_view left, const QvMemberName& right) const { return left < right.view(); }
    bool operator()(const QvMemberName& left, std::u16string_view right) const { return left.view() < right; }
};
