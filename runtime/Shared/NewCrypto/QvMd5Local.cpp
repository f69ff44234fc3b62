/*
 * Puts QvMd5Context behind the IHash interface. create allocates the context and runs selfTest
 * before handing the object out, update streams reader bytes into the context, and final writes
 * the 16-byte digest to the writer. _ready marks that the context exists. _begun marks that a
 * message is in progress, so update and final start one when none is, and final ends it.
 */
#include "runtime/Shared/NewCrypto/QvMd5Local.h"

#include <cstring>
#include <new>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/NewCrypto/QvMd5Context.h"

namespace {

// RFC 1321, test suite: MD5 ("abc").
constexpr uint8 kAbcDigest[QvMd5Context::kDigestSize] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                                         0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};

// Logs the failure at level 3 and returns only its code, which is what the int32 methods of IHash
// hand back.
int32 logged(const QvResult& failure, const char* file, int32 line, const char* function)
{
    QvResult::logResult(3, failure, file, line, function);
    return failure.getCode();
}

} // namespace

QvResult QvMd5Local::create(std::shared_ptr<IHash>& out)
{
    std::shared_ptr<QvMd5Local> created(new (std::nothrow) QvMd5Local());
    if (created == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    // A failed self-test destroys the object here, so out receives nothing.
    const QvResult tested = created->selfTest();
    if (tested.failed()) return QvResult::errorReturned(tested, QV_LOCATION);
    out = std::move(created);
    return QvResult(QvError::eNoError);
}

QvMd5Local::QvMd5Local() = default;

QvMd5Local::~QvMd5Local() = default;

QvResult QvMd5Local::selfTest()
{
    if (_state == nullptr) {
        _state.reset(new (std::nothrow) QvMd5Context());
        if (_state == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    // This is set before reset, which refuses to run while _ready is false.
    _ready = true;

    QvResult result = reset();
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // Splitting "abc" over two updates also exercises bytes held in the block buffer between
    // calls.
    QvMemBlock first("a", 1);
    QvMemBlock second("bc", 2);
    QvMemReader firstReader(first);
    QvMemReader secondReader(second);
    int32 code = update(firstReader);
    if (qvSucceeded(code)) code = update(secondReader);
    QvMemBlock digestBlock;
    QvMemWriter writer(digestBlock);
    if (qvSucceeded(code)) code = final(writer);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    if (digestBlock.getSize() != sizeof kAbcDigest ||
        std::memcmp(digestBlock.getData(), kAbcDigest, sizeof kAbcDigest) != 0) {
        return QvResult::makeError(QvError::eUnexpected, u"MD5 self-test failed", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvMd5Local::reset()
{
    if (!_ready) {
        const QvResult failure = QvResult::errorReturned(QvError::eBadState, QV_LOCATION);
        QvResult::logResult(3, failure, QV_LOCATION);
        return failure;
    }
    _state->start();
    _begun = true;
    return QvResult(QvError::eNoError);
}

int32 QvMd5Local::update(QvMemReader& input)
{
    if (!_ready) return logged(QvResult::errorReturned(QvError::eBadState, QV_LOCATION), QV_LOCATION);
    const uint32 available = input.getAvailable();
    // The limit is checked before anything is hashed, so a refused input leaves the message
    // unchanged.
    if (available > QvCryptoResults::kMaxInputBytes) {
        return logged(QvCryptoResults::inputTooLarge(available, QV_LOCATION), QV_LOCATION);
    }
    // An update after final, or right after creation, starts a new message.
    if (!_begun) {
        const QvResult started = reset();
        if (started.failed()) return started.getCode();
    }
    _feed(input.getCurrentPointer(), available);
    input.skip(available);
    return QvError::eNoError;
}

int32 QvMd5Local::digest(QvMemReader& input, QvMemWriter& output)
{
    // A failed update skips final, so no digest is written and the message stays open.
    const int32 code = update(input);
    if (qvFailed(code)) return code;
    return final(output);
}

int32 QvMd5Local::final(QvMemWriter& output)
{
    if (!_ready) return logged(QvResult::errorReturned(QvError::eBadState, QV_LOCATION), QV_LOCATION);
    // Room is reserved before finishing, so a writer failure leaves the message unfinished and
    // still usable.
    int32 code = output.reserve(QvMd5Context::kDigestSize);
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    if (!_begun) {
        const QvResult started = reset();
        if (started.failed()) return started.getCode();
    }
    _state->finish(output.getCurrentPointer());
    // finish has wiped the context, so the next update or final must start afresh through reset.
    _begun = false;
    code = output.advance(QvMd5Context::kDigestSize, 1);
    if (qvFailed(code)) return logged(QvResult::errorReturned(code, QV_LOCATION), QV_LOCATION);
    return QvError::eNoError;
}

uint32 QvMd5Local::getDigestSize()
{
    return QvMd5Context::kDigestSize;
}

uint32 QvMd5Local::getBlockSize()
{
    return QvMd5Context::kBlockSize;
}

void QvMd5Local::_feed(const uint8* bytes, std::size_t count)
{
    // An empty input leaves the context untouched.
    if (count == 0) return;
    _state->update(bytes, count);
}
