#pragma once
// The process-wide shaping switch: shaping layers pace their connection only
// when the flag is set and the process speaks a protocol version above 15.
// Nothing in the product sets either, so shaping stays off.
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::transport {

inline constexpr uint16 kDefaultProtocolVersion = 15;

void setShapingFlag(bool on);
void setProcessProtocolVersion(uint16 version);
uint16 processProtocolVersion();
// The flag and a version above 15.
bool shapingEnabled();

} // namespace comm::transport
