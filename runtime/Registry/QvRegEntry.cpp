/*
 * Gives changeValues its default: eNotImplemented, nothing changed.
 */
#include "runtime/Registry/QvRegEntry.h"

#include "runtime/Shared/Code/QvResultCodes.h"

QvResult QvRegEntry::changeValues(const QvRegValueChanges&)
{
    return QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
}
