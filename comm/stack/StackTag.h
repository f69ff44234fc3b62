#pragma once
// The log tag of a stack layer: "<layer>::" for a stack outside any session
// (session 0, the index ignored), else "Session <n> <layer>[<index>]::". Texts are
// cut at 256 characters.

#include "comm/logging/SimpleTag.h"

namespace comm::stack {

class StackTag : public logging::SimpleTag
{
public:
    StackTag(const QvChar* layerName, int64 sessionNumber, int32 index);
};

} // namespace comm::stack
