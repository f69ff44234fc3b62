/*
 * Packs a format, a type and a list of integers into one property container and hands it to the
 * statistics service found through the services manager.
 */
#include "wizard/app/CommAgent/LogStatDb.h"

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/app/CommAgent/IStatisticsService.h"
#include "wizard/app/CommAgent/PluginLookup.h"

QvResult logStatDb(int32 format, int32 type, const int32* values, uint32 count)
{
    std::shared_ptr<IStatisticsService> service;
    if (const QvResult found = getService(service); found.failed()) return QvResult::errorReturned(found, QV_LOCATION);
    // The service lookup runs first, so its failure is reported even when the values are missing
    // too.
    if (values == nullptr && count > 0) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);

    QvContainer record;
    QvResult built = record.setInt32(u"Format", format);
    if (built.succeeded()) built = record.setInt32(u"Type", type);
    // Building stops at the first failed set. With count 2, Value1 holds values[0] and Value2
    // holds values[1].
    for (uint32 position = 1; built.succeeded() && position <= count; ++position) {
        QvString name;
        name.format(u"Value%u", position);
        built = record.setInt32(name.getText(), values[position - 1]);
    }
    if (built.failed()) return QvResult::errorReturned(built, QV_LOCATION);
    return service->record(record, 0);
}
