/*
 * Turns a factory creation that failed, or that succeeded without an object, into an error logged
 * at the caller's location, and answers its code for installers to return directly.
 */
#include "sockets/JInet/Assembly/JInstallerFailure.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace sockets::jinet {

int32 reportCreationFailure(const QvResult& creation, const char* file, int32 line, const char* function)
{
    // A successful creation would otherwise be logged and answered as no error, so eNoMemory is
    // used as the code instead.
    const QvResult failure = creation.failed() ? QvResult::errorReturned(creation, file, line, function)
                                               : QvResult::errorReturned(QvError::eNoMemory, file, line, function);
    QvResult::logResult(2, failure, file, line, function);
    return failure.getCode();
}

} // namespace sockets::jinet
