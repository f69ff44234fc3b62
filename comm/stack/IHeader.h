#pragma once
// A wire header that a layer pushes onto a packet on the way down and pops on
// the way up. Headers write and read themselves big-endian through the runtime's
// cursors; a value written into a 16-bit field is masked to its low 16 bits first.

#include <memory>

#include "runtime/Shared/Code/QvResultCodes.h"

class QvMemReader;
class QvMemWriter;

namespace comm::stack {

class IHeader
{
public:
    virtual ~IHeader() = default;
    // 2000, or the writer's failure.
    virtual int32 write(QvMemWriter& writer) const = 0;
    // 2000, or the reader's failure (eEnd when bytes are missing) or a format
    // failure of the header kind. A failed read may leave the reader moved: the
    // packet reads from a copy and keeps the cursor only on success.
    virtual int32 read(QvMemReader& reader) = 0;
    // A shared copy: 2000, or 2004.
    virtual int32 clone(std::shared_ptr<IHeader>& out) const = 0;
};

// Clones a header of a concrete kind: 2000, or 2004 when none was made.
template <class Header>
int32 cloneHeader(const Header& header, std::shared_ptr<IHeader>& out)
{
    try {
        out = std::make_shared<Header>(header);
    } catch (...) {
        out.reset();
    }
    return out ? QvError::eNoError : QvError::eNoMemory;
}

} // namespace comm::stack
