#pragma once
// The entry points of the stand-in "CRYPT32.DLL": the data-protection calls of
// platform/dpapi/Crypt32.h under their Windows names.

#include "platform/dpapi/Crypt32.h"

namespace platform::loader::crypt32 {

// "CryptProtectData" and "CryptUnprotectData".
using CryptProtectDataFunction = decltype(&platform::dpapi::cryptProtectData);
using CryptUnprotectDataFunction = decltype(&platform::dpapi::cryptUnprotectData);

}  // namespace platform::loader::crypt32
