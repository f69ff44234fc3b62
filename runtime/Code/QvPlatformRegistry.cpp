/*
 * Reads two local-machine registry facts through QvClearEntry. Each function opens its key for one
 * query and answers empty or false on any failure.
 */
#include "runtime/Code/QvPlatformRegistry.h"

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace QvPlatformRegistry {

namespace {

// The value's buffer held 80 characters with the terminator.
constexpr uint32 kProductTypeLength = 79;

} // namespace

QvString readProductType()
{
    QvString productType;
    QvClearEntry entry(u"SYSTEM/CurrentControlSet/Control/ProductOptions", QvClearEntry::kLocalMachine);
    if (entry.getString(u"ProductType", productType, u"").failed()) return QvString();
    // A longer value is cut to 79 characters, so a 100-character value yields its first 79.
    if (productType.getLength() > kProductTypeLength) productType.truncateAt(kProductTypeLength);
    return productType;
}

bool hasServicePack6aHotfix()
{
    QvClearEntry entry(u"SOFTWARE/Microsoft/Windows NT/CurrentVersion", QvClearEntry::kLocalMachine);
    // Only eYes counts; errors and every other answer give false.
    return entry.subKeyExists(u"Hotfix/Q246009").getCode() == QvStatus::eYes;
}

} // namespace QvPlatformRegistry
