/*
 * Lists the layer's bytes read, bytes written and connects under their names; the three unlisted
 * counters stay out of the listing.
 */
#include "comm/io/stack/ShapingStackStats.h"

namespace comm::io::stack {

void ShapingStackStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"bytesRead", bytesRead);
    collect::addValue(items, u"bytesWritten", bytesWritten);
    collect::addValue(items, u"connects", connects);
}

} // namespace comm::io::stack
