/*
 * Builds the results that the crypto objects share, so that each kind of failure has one message
 * text and carries the caller's file, line and function.
 */
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"

#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/OpenSSL/OpensslErrors.h"
#include "runtime/Shared/Strings/QvString.h"

namespace QvCryptoResults {

QvResult parameterCheckFailed(int32 code, const QvChar* condition, const char* file, int32 line,
                              const char* function)
{
    // The caller's location becomes part of the message text itself.
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, u"Parameter check \"%s\" failed at %s.", condition, location.getText());
}

QvResult inputTooLarge(std::size_t size, const char* file, int32 line, const char* function)
{
    // %Iu formats the two size_t values, and the result is then marked as returned from the
    // caller's location.
    QvResult result(QvError::eBadParameter, u"Input is too large: Max allowed <%Iu>. Actual <%Iu>.", kMaxInputBytes,
                    size);
    return QvResult::errorReturned(result, file, line, function);
}

bool isManagerReady(const std::shared_ptr<brqcrypto::openssl::LibraryMgr>& manager)
{
    // The null test comes first, so isInitialized is never called through an empty pointer.
    return manager != nullptr && manager->isInitialized();
}

QvResult managerNotInitialized(const char* file, int32 line, const char* function)
{
    return QvResult::makeError(QvError::ePreconditionFailed, u"OpenSSL library manager is not initialized", file,
                               line, function);
}

QvResult checkCall(int32 openSslResult, const char* file, int32 line, const char* function)
{
    const QvResult result = brqcrypto::openssl::checkOpensslCall(openSslResult);
    // A success goes back unchanged; only a failure gets the caller's location.
    if (result.succeeded()) return result;
    return QvResult::errorReturned(result, file, line, function);
}

void requireManager(const std::shared_ptr<brqcrypto::openssl::LibraryMgr>& manager, const char* file, int32 line,
                    const char* function)
{
    // This is for constructors, destructors and other code that returns no result, where a broken
    // manager is a contract failure instead of an error code.
    if (!isManagerReady(manager)) QvContract::fail(file, line, function);
}

} // namespace QvCryptoResults
