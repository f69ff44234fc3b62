#pragma once
// The two registry reads of the OS text, for Windows NT 4.0 records only.

#include "runtime/Shared/Strings/QvString.h"

namespace QvPlatformRegistry {

// The value "ProductType" of HKEY_LOCAL_MACHINE "SYSTEM/CurrentControlSet/Control/
// ProductOptions" (at most 79 characters); empty when it cannot be read.
QvString readProductType();

// Whether HKEY_LOCAL_MACHINE "SOFTWARE/Microsoft/Windows NT/CurrentVersion/Hotfix/
// Q246009" can be opened: Service Pack 6 with it is Service Pack 6a.
bool hasServicePack6aHotfix();

} // namespace QvPlatformRegistry
