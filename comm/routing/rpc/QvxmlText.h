#pragma once
// A property container as bare qvxml text: the archive's framed document
// (head and root element, no terminating zero) without the byte count that the
// archive stores in front of it. Message bodies carry their XML part this way.

#include "runtime/Shared/Code/QvTypes.h"

class QvContainer;
class QvMemBlock;

namespace comm::routing::rpc {

// The text is appended to out. eVerifyFailed when the archive writes nothing,
// else the archive's failure.
int32 appendQvxmlText(const QvContainer& container, QvMemBlock& out);
// Loads count bytes of text into the container; the archive's failure is
// answered (eBadFormat for malformed text).
int32 loadQvxmlText(const uint8* text, uint32 count, QvContainer& out);

} // namespace comm::routing::rpc
