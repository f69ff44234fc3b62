#pragma once
// The independent RPC wire codec lives with the loopback peers, which speak it.
#include "tests/support/RpcWireCodec.h"
