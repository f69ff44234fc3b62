#pragma once
// The entry point of the stand-in "SECUR32.DLL" (and of "SECURITY.DLL",
// which exports the same on Windows): InitSecurityInterfaceW, giving the
// function table of platform/sspi/SecurityInterface.h.

#include "platform/sspi/SecurityInterface.h"

namespace platform::loader::secur32 {

using InitSecurityInterfaceWFunction = platform::sspi::InitSecurityInterfaceWFunction;

}  // namespace platform::loader::secur32
