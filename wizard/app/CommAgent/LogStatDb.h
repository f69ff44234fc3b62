#pragma once
// Statistics records of the communication platform, handed to the statistics
// service registered with the services manager.

#include "runtime/Shared/Code/QvResult.h"

// Builds the record, int32 members "Format", "Type" and "Value1" to
// "Value<count>", and hands it with 0 to the IStatisticsService: its answer; the
// lookup's failure with context (eNotFound, 2008, in the wizard, which registers
// no such service); eNullPointer (2002) for values missing while count is above 0.
QvResult logStatDb(int32 format, int32 type, const int32* values, uint32 count);
