/*
 * Lists the security settings for configuration dumps and adds a derived count of days until the
 * identity expires.
 */
#include "comm/io/SecurityConfig.h"

#include "comm/time/PlatformTime.h"

namespace comm::io {

namespace {

constexpr int64 kSecondsPerDay = 86400;

} // namespace

void SecurityConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"secureIPs", secureIPs);
    collect::addValue(items, u"secureIPsFile", secureIPsFile);
    collect::addValue(items, u"library", library);
    collect::addValue(items, u"identity", identity);
    collect::addValue(items, u"trusted", trusted);
    collect::addValue(items, u"expiration", expiration);
    // Integer division drops the part day: 216000 seconds left gives 2, and an expiry already past
    // gives zero or a negative count.
    collect::addValue(items, u"daysToExpire", (expiryTime - time::nowSeconds()) / kSecondsPerDay);
    collect::addValue(items, u"allowTestCerts", allowTestCerts);
    collect::addValue(items, u"loadedTestCerts", loadedTestCerts);
}

} // namespace comm::io
