#pragma once
// What is kept of the probe targets that a gateway sends: targets in the
// loopback, link-local and private ranges (127.0.0.0/8, 169.254.0.0/16,
// 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16) are dropped, each logged at
// level 2, unless allowPrivate; then at most kMaxKeptProbeTargets remain.

#include <cstddef>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/lib/Impl/WizProbeListParser.h"

inline constexpr std::size_t kMaxKeptProbeTargets = 64;

// eNoError; eNotFound (2008) "No probe servers found" when none is left.
QvResult filterProbeTargets(std::vector<WizProbeTarget>& targets, bool allowPrivate);
