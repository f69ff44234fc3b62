#pragma once
// A receiver of statistics records (property containers). The wizard registers
// none; logStatDb looks it up by this id.

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class QvContainer;

class IStatisticsService
{
public:
    static constexpr InterfaceId kInterfaceId{0x4776c38d, 0x58956703, 0xb788fb53, 0xc393ef0b};

    virtual ~IStatisticsService() = default;

    // Takes one record; the second argument is 0 from logStatDb.
    virtual QvResult record(const QvContainer& record, int32 argument) = 0;
};
