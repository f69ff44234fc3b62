/*
 * Maps message type numbers to their log names.
 */
#include "comm/queues/IQueueMessage.h"

namespace comm::queues {

const QvChar* messageTypeName(int32 type)
{
    static const QvChar* const names[] = {u"unknown", u"queue", u"schedule", u"log",     u"stats",
                                          u"crypto",  u"bandwidth", u"mom",  u"sip"};
    // The bounds come from the table's size: there are 9 names, so 9 or -1 gives "?".
    if (type < 0 || type >= static_cast<int32>(sizeof(names) / sizeof(names[0]))) return u"?";
    return names[type];
}

} // namespace comm::queues
