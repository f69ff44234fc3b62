#pragma once
// The fixed name tables through which enumerations appear in configuration
// dumps. An index outside its table gives "?".

#include <span>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::stack {

using NameTable = std::span<const QvChar* const>;

// The table's name at the index, or "?".
const QvChar* nameOf(NameTable table, int32 index);

// Framing frame types: 0 "narrow", 1 "wide", 2 "explicit".
inline constexpr const QvChar* kFrameTypeNames[] = {u"narrow", u"wide", u"explicit"};
// Shaping role, mode and source.
inline constexpr const QvChar* kShapingRoleNames[] = {u"unknown", u"ep", u"server"};
inline constexpr const QvChar* kShapingModeNames[] = {u"absent", u"passive", u"upstream", u"bi-directional"};
inline constexpr const QvChar* kShapingSourceNames[] = {u"unspecified", u"rpc", u"mcast"};
// The io device type of the network configuration.
inline constexpr const QvChar* kIoDeviceTypeNames[] = {u"default", u"async", u"unix", u"jinet"};

} // namespace comm::stack
