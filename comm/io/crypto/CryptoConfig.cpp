/*
 * Lists the crypto settings for collection under their field names; the options are ignored, so
 * all six values are always added.
 */
#include "comm/io/crypto/CryptoConfig.h"

namespace comm::io::crypto {

void CryptoConfig::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"enabled", enabled);
    collect::addValue(items, u"threaded", threaded);
    collect::addValue(items, u"integrated", integrated);
    collect::addValue(items, u"enableClose", enableClose);
    collect::addValue(items, u"enableReconnect", enableReconnect);
    collect::addValue(items, u"shedThreshold", shedThreshold);
}

} // namespace comm::io::crypto
