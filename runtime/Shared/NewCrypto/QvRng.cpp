/*
 * Draws random bytes from OpenSSL's RAND_bytes for fixed-width integers, byte runs and big
 * integers. Every draw first passes _checkReady, which checks the library manager and then calls
 * the process-wide seeding check held in an atomic function pointer. setSeedStatusCheck swaps that
 * pointer for all generators at once. The fixed-width getters fill the caller's variable directly
 * through _fill, getBytes writes into a QvMemWriter after its own size checks, and getRandomBigInt
 * draws into a secure scratch block and hands those bytes to QvBigIntFactory.
 */
#include "runtime/Shared/NewCrypto/QvRng.h"

#include <atomic>
#include <cstring>
#include <new>

#include <openssl/rand.h>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/NewCrypto/QvBigIntFactory.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"

namespace {

int opensslSeedStatus()
{
    return RAND_status();
}

// constinit gives the pointer its value before any dynamic initialisation, so a call from another
// static initialiser still finds RAND_status. The atomic lets a test swap the check while other
// threads are drawing.
constinit std::atomic<QvRng::SeedStatusCheck> gSeedStatusCheck{opensslSeedStatus};

} // namespace

QvResult QvRng::create(std::shared_ptr<QvRng>& out)
{
    std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager = brqcrypto::openssl::LibraryMgr::getInstance();
    if (!QvCryptoResults::isManagerReady(manager)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    // out is changed only once the object exists; on eNoMemory it keeps its previous value.
    QvRng* created = new (std::nothrow) QvRng(std::move(manager));
    if (created == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    out.reset(created);
    return QvResult(QvError::eNoError);
}

QvRng::QvRng(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager) : _libraryMgr(std::move(manager)) {}

QvRng::~QvRng() = default;

QvRng::SeedStatusCheck QvRng::setSeedStatusCheck(SeedStatusCheck check)
{
    // Null is mapped back to RAND_status, so the stored pointer is never null, which _checkReady
    // needs because it calls the pointer unchecked.
    return gSeedStatusCheck.exchange(check != nullptr ? check : opensslSeedStatus);
}

QvResult QvRng::getUInt64(uint64& value)
{
    // sizeof gives 8, 4, 2 and 1 bytes for the four getters.
    return _fill(&value, sizeof value, QV_LOCATION);
}

QvResult QvRng::getUInt32(uint32& value)
{
    return _fill(&value, sizeof value, QV_LOCATION);
}

QvResult QvRng::getUInt16(uint16& value)
{
    return _fill(&value, sizeof value, QV_LOCATION);
}

QvResult QvRng::getUInt8(uint8& value)
{
    return _fill(&value, sizeof value, QV_LOCATION);
}

QvResult QvRng::getRandomBigInt(int32 byteCount, std::shared_ptr<QvBigInt>& out)
{
    // Negative counts are refused before the cast to uint32, where -1 would become 4294967295.
    if (byteCount < 0) {
        return QvCryptoResults::parameterCheckFailed(QvError::eBadParameter, u"numBytes >= 0", QV_LOCATION);
    }
    QvMemBlock scratch;
    // The block is made secure before any random byte is written into it.
    scratch.setSecure(true);
    QvMemWriter writer(scratch);
    // A byteCount of 0 fails here, because getBytes refuses zero.
    QvResult result = getBytes(static_cast<uint32>(byteCount), writer);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    std::shared_ptr<QvBigIntFactory> factory;
    result = QvBigIntFactory::create(factory);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemReader reader(scratch);
    result = factory->createFromBytes(reader, out);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvRng::getBytes(uint32 byteCount, QvMemWriter& writer)
{
    if (!QvCryptoResults::isManagerReady(_libraryMgr)) return QvCryptoResults::managerNotInitialized(QV_LOCATION);
    // The size is checked before readiness, so an oversized request is reported as eBadParameter
    // even when the generator is unseeded.
    if (byteCount > QvCryptoResults::kMaxInputBytes) {
        const QvResult result(QvError::eBadParameter, u"Too many random bytes requested. Max allowed <%Iu>.  Actual <%Iu>. ",
                              QvCryptoResults::kMaxInputBytes, static_cast<std::size_t>(byteCount));
        QvResult::logResult(3, result, QV_LOCATION);
        return result;
    }
    // Zero is refused before any room is made, so that a refused call leaves
    // the writer's block as it was.
    if (byteCount == 0) {
        const QvResult result =
            QvCryptoResults::parameterCheckFailed(QvError::eBadParameter, u"numBytes > 0", QV_LOCATION);
        QvResult::logResult(3, result, QV_LOCATION);
        return result;
    }
    QvResult result = _checkReady(QV_LOCATION);
    if (result.failed()) return result;

    const int32 reserved = writer.reserve(byteCount);
    if (qvFailed(reserved)) return QvResult::errorReturned(reserved, QV_LOCATION);
    uint8* bytes = writer.getCurrentPointer();
    std::memset(bytes, 0, byteCount);
    // The limit checked above keeps byteCount within int range, so the cast keeps its value.
    result = QvCryptoResults::checkCall(RAND_bytes(bytes, static_cast<int>(byteCount)), QV_LOCATION);
    // A failed draw returns before advance, so the writer's position stays where it was.
    if (result.failed()) return result;
    const int32 advanced = writer.advance(byteCount);
    if (qvFailed(advanced)) return QvResult::errorReturned(advanced, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvRng::_checkReady(const char* file, int32 line, const char* function) const
{
    if (!QvCryptoResults::isManagerReady(_libraryMgr)) {
        return QvCryptoResults::managerNotInitialized(file, line, function);
    }
    // Any answer other than 1, such as RAND_status's 0, counts as unseeded.
    if (gSeedStatusCheck.load()() != 1) {
        QvDebug::logMessage(2, nullptr, u"BRQCrypto", u"OpenSSL PRNG has not been seeded with enough data");
        return QvResult::makeError(QvError::eNotReady, u"OpenSSL PRNG has not been seeded with enough data", file,
                                   line, function);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvRng::_fill(void* bytes, uint32 count, const char* file, int32 line, const char* function) const
{
    const QvResult ready = _checkReady(file, line, function);
    if (ready.failed()) return ready;
    // The caller's location is passed through, so a failure points at the getUInt method that was
    // called; count is at most 8 here.
    return QvCryptoResults::checkCall(RAND_bytes(static_cast<unsigned char*>(bytes), static_cast<int>(count)), file,
                                      line, function);
}
