#pragma once
// Random numbers from OpenSSL's generator, which seeds itself from the system.
// The generator refuses to hand out numbers while OpenSSL reports too little
// entropy (RAND_status not 1): it logs the warning "OpenSSL PRNG has not been
// seeded with enough data" (component "BRQCrypto") and answers eNotReady.
//
// Every call answers ePreconditionFailed while the library manager is not
// initialised. A QvRng holds no state of its own and may be used from several
// threads.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvBigInt;
class QvMemWriter;

namespace brqcrypto::openssl {
class LibraryMgr;
}

class QvRng
{
public:
    // ePreconditionFailed when the library manager is not initialised,
    // eNoMemory; else the generator.
    static QvResult create(std::shared_ptr<QvRng>& out);

    virtual ~QvRng();
    QvRng(const QvRng&) = delete;
    QvRng& operator=(const QvRng&) = delete;

    // Random bytes straight into the value (machine byte order). A failed
    // OpenSSL call is eSomeError with its error lines; the value is then
    // unspecified.
    virtual QvResult getUInt64(uint64& value);
    virtual QvResult getUInt32(uint32& value);
    virtual QvResult getUInt16(uint16& value);
    virtual QvResult getUInt8(uint8& value);
    // A number of byteCount random bytes read as unsigned big-endian; an empty
    // out pointer is created. The failures of getBytes and QvBigInt.
    virtual QvResult getRandomBigInt(int32 byteCount, std::shared_ptr<QvBigInt>& out);
    // Appends byteCount random bytes at the writer and advances it by as many.
    // eBadParameter (logged at level 3) for 0 or for 2^28 bytes or more, and the
    // writer's failure to make room; nothing is written then.
    virtual QvResult getBytes(uint32 byteCount, QvMemWriter& writer);

    // RAND_status in place of the seeding check; tests inject one that reports
    // too little entropy. Null restores RAND_status. Answers the previous one.
    using SeedStatusCheck = int (*)();
    static SeedStatusCheck setSeedStatusCheck(SeedStatusCheck check);

private:
    explicit QvRng(std::shared_ptr<brqcrypto::openssl::LibraryMgr> manager);
    // ePreconditionFailed without manager, eNotReady (after the warning) while
    // the generator is not seeded, else eNoError.
    QvResult _checkReady(const char* file, int32 line, const char* function) const;
    QvResult _fill(void* bytes, uint32 count, const char* file, int32 line, const char* function) const;

    std::shared_ptr<brqcrypto::openssl::LibraryMgr> _libraryMgr;
};
