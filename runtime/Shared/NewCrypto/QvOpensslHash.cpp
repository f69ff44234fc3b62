/*
 * Wraps an OpenSSL digest context behind IHash. create checks the library manager, allocates the
 * context, hands it to a new object, and then _init binds the method and starts the digest. update
 * feeds bytes, final writes the digest and restarts the context, and digest chains the two. A
 * non-null _hashMethod marks a set-up object; otherwise update and final answer eBadState and the
 * size getters answer 0. The object holds the manager pointer for its whole life, so the manager
 * is still held while the destructor frees the context.
 */
#include "runtime/Shared/NewCrypto/QvOpensslHash.h"

#include <new>

#include <openssl/evp.h>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Logs the failure at level 3 and reduces it to its code, for the methods that answer an int32
// rather than a QvResult.
int32 logged(const QvResult& failure, const char* file, int32 line, const char* function)
{
    QvResult::logResult(3, failure, file, line, function);
    return failure.getCode();
}

} // namespace

QvResult QvOpensslHash::create(const EVP_MD* hashMethod, std::shared_ptr<IHash>& out)
{
    std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager = brqcrypto::openssl::LibraryMgr::getInstance();
    if (!QvCryptoResults::isManagerReady(manager)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    // Until the object below owns the context, it has to be freed by hand, as in the allocation
    // failure that follows.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    std::shared_ptr<QvOpensslHash> created(new (std::nothrow) QvOpensslHash(std::move(manager), context));
    if (created == nullptr) {
        EVP_MD_CTX_free(context);
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    // If _init fails, out is left untouched; created is released on return and its destructor
    // frees the context.
    const QvResult result = created->_init(hashMethod);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    out = std::move(created);
    return QvResult(QvError::eNoError);
}

QvOpensslHash::QvOpensslHash(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager, EVP_MD_CTX* context)
    : _libraryMgr(std::move(manager)), _context(context)
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
}

QvOpensslHash::~QvOpensslHash()
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    EVP_MD_CTX_free(_context);
}

QvResult QvOpensslHash::_init(const EVP_MD* hashMethod)
{
    if (!QvCryptoResults::isManagerReady(_libraryMgr)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    if (hashMethod == nullptr) {
        return QvCryptoResults::parameterCheckFailed(QvError::eBadParameter, u"hashMethod", QV_LOCATION);
    }
    _hashMethod = hashMethod;
    // A null engine lets OpenSSL use its default implementation of the method.
    const QvResult result = QvCryptoResults::checkCall(EVP_DigestInit_ex(_context, _hashMethod, nullptr), QV_LOCATION);
    // Logged here because create only passes the result on.
    if (result.failed()) QvResult::logResult(3, result, QV_LOCATION);
    return result;
}

int32 QvOpensslHash::update(QvMemReader& input)
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    // _hashMethod is set only in _init, after the null check, so null means no method was ever
    // accepted.
    if (_hashMethod == nullptr) return logged(QvResult::errorReturned(QvError::eBadState, QV_LOCATION), QV_LOCATION);
    const uint32 available = input.getAvailable();
    if (available > QvCryptoResults::kMaxInputBytes) {
        return logged(QvCryptoResults::inputTooLarge(available, QV_LOCATION), QV_LOCATION);
    }
    const QvResult result =
        QvCryptoResults::checkCall(EVP_DigestUpdate(_context, input.getCurrentPointer(), available), QV_LOCATION);
    if (result.failed()) return logged(result, QV_LOCATION);
    // The reader is consumed only after OpenSSL has accepted the bytes, so a refused or failed
    // call leaves its position unchanged.
    input.skip(available);
    return QvError::eNoError;
}

int32 QvOpensslHash::digest(QvMemReader& input, QvMemWriter& output)
{
    // A failed update returns before final, so the running digest is neither finished nor
    // restarted.
    const int32 code = update(input);
    if (qvFailed(code)) return code;
    return final(output);
}

int32 QvOpensslHash::final(QvMemWriter& output)
{
    QvCryptoResults::requireManager(_libraryMgr, QV_LOCATION);
    if (_hashMethod == nullptr) return logged(QvResult::errorReturned(QvError::eBadState, QV_LOCATION), QV_LOCATION);
    // Room for the whole digest is made first, because OpenSSL writes straight into the writer's
    // buffer; for SHA-1 that is 20 bytes.
    int32 code = output.reserve(getDigestSize());
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    unsigned int written = 0;
    QvResult result =
        QvCryptoResults::checkCall(EVP_DigestFinal_ex(_context, output.getCurrentPointer(), &written), QV_LOCATION);
    if (result.failed()) return logged(result, QV_LOCATION);
    // Ready for the next message at once.
    result = QvCryptoResults::checkCall(EVP_DigestInit_ex(_context, _hashMethod, nullptr), QV_LOCATION);
    if (result.failed()) return logged(result, QV_LOCATION);
    // The writer advances by the count OpenSSL reported, and only after the context has been
    // restarted.
    code = output.advance(written, 1);
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    return QvError::eNoError;
}

// Both sizes come from the bound method: for SHA-1, 20 here and 64 in getBlockSize.
uint32 QvOpensslHash::getDigestSize()
{
    if (_hashMethod == nullptr) {
        _logNotInitialized(QV_LOCATION);
        return 0;
    }
    return static_cast<uint32>(EVP_MD_get_size(_hashMethod));
}

uint32 QvOpensslHash::getBlockSize()
{
    if (_hashMethod == nullptr) {
        _logNotInitialized(QV_LOCATION);
        return 0;
    }
    return static_cast<uint32>(EVP_MD_get_block_size(_hashMethod));
}

// Logs the location with an internal-error line at level 3 and answers nothing, so each caller
// picks its own fallback value.
void QvOpensslHash::_logNotInitialized(const char* file, int32 line, const char* function) const
{
    const QvString location = QvDebug::locationText(file, line, function);
    QvDebug::logMessage(3, nullptr, nullptr,
                        u"%s. Internal Error.  This method should not be callable until after _init() is done.",
                        location.getText());
}
