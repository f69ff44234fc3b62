#include "sockets/LinkSec/Stream/OpenSSL/LinkSecBio.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstring>
#include <memory>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/LinkSecResults.h"
#include "sockets/LinkSec/Stream/OpenSSL/ILinkSecIOCallback.h"

namespace linksec::stream::openssl {

namespace {

constexpr int kRetryFlags = BIO_FLAGS_READ | BIO_FLAGS_WRITE | BIO_FLAGS_IO_SPECIAL | BIO_FLAGS_SHOULD_RETRY;

ILinkSecIOCallback* callbackOf(BIO* bio)
{
    return static_cast<ILinkSecIOCallback*>(BIO_get_data(bio));
}

// The BIO's answer for a callback outcome: the count when bytes moved, -1
// with the retry flags when none could, -1 alone for a failure.
int answer(BIO* bio, ILinkSecIOCallback* callback, const QvResult& result, uint32 count, int retryFlags)
{
    if (result.getCode() != QvError::eNoError && result.getCode() != QvError::eIncomplete) {
        withLocation(result, QV_LOCATION).logWarning(u"LinkSecBIO: I/O callback failed");
        return -1;
    }
    if (count > 0) {
        callback->setActivity();
        return static_cast<int>(count);
    }
    BIO_set_flags(bio, retryFlags);
    return -1;
}

int bioWrite(BIO* bio, const char* bytes, int length)
{
    BIO_clear_flags(bio, kRetryFlags);
    ILinkSecIOCallback* callback = callbackOf(bio);
    if (bytes == nullptr || length <= 0 || callback == nullptr)
        return 0;
    uint32 count = 0;
    const QvResult result =
        callback->write(reinterpret_cast<const uint8*>(bytes), static_cast<uint32>(length), count);
    return answer(bio, callback, result, count, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
}

int bioRead(BIO* bio, char* buffer, int capacity)
{
    BIO_clear_flags(bio, kRetryFlags);
    ILinkSecIOCallback* callback = callbackOf(bio);
    if (buffer == nullptr || capacity <= 0 || callback == nullptr)
        return 0;
    uint32 count = 0;
    const QvResult result = callback->read(reinterpret_cast<uint8*>(buffer), static_cast<uint32>(capacity), count);
    return answer(bio, callback, result, count, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
}

int bioPuts(BIO* bio, const char* text)
{
    return text == nullptr ? 0 : bioWrite(bio, text, static_cast<int>(std::strlen(text)));
}

long bioControl(BIO* bio, int command, long number, void* pointer)
{
    switch (command) {
    case BIO_CTRL_RESET:
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_GET_CLOSE:
        return BIO_get_shutdown(bio);
    case BIO_CTRL_SET_CLOSE:
        BIO_set_shutdown(bio, static_cast<int>(number));
        return 1;
    case kLinkSecBioAttachCallback:
        BIO_set_init(bio, 0);
        BIO_clear_flags(bio, ~0);
        BIO_set_data(bio, pointer);
        BIO_set_shutdown(bio, static_cast<int>(number));
        BIO_set_init(bio, 1);
        return 1;
    default:
        return -1;
    }
}

int bioCreate(BIO* bio)
{
    BIO_set_init(bio, 0);
    BIO_set_data(bio, nullptr);
    BIO_clear_flags(bio, ~0);
    return 1;
}

// The callback belongs to the connection and is not freed here.
int bioDestroy(BIO* bio)
{
    if (bio == nullptr)
        return 0;
    BIO_set_init(bio, 0);
    BIO_set_data(bio, nullptr);
    BIO_clear_flags(bio, ~0);
    return 1;
}

struct MethodFree {
    void operator()(BIO_METHOD* method) const { BIO_meth_free(method); }
};

std::unique_ptr<BIO_METHOD, MethodFree> makeMethod()
{
    std::unique_ptr<BIO_METHOD, MethodFree> method(BIO_meth_new(kLinkSecBioType, "LinkSecBIO"));
    if (method == nullptr)
        return nullptr;
    if (BIO_meth_set_write(method.get(), bioWrite) != 1 || BIO_meth_set_read(method.get(), bioRead) != 1 ||
        BIO_meth_set_puts(method.get(), bioPuts) != 1 || BIO_meth_set_ctrl(method.get(), bioControl) != 1 ||
        BIO_meth_set_create(method.get(), bioCreate) != 1 || BIO_meth_set_destroy(method.get(), bioDestroy) != 1)
        return nullptr;
    return method;
}

} // namespace

const BIO_METHOD* linkSecBioMethod()
{
    static const std::unique_ptr<BIO_METHOD, MethodFree> method = makeMethod();
    return method.get();
}

int installLinkSecBio(SSL* ssl, ILinkSecIOCallback* callback)
{
    const BIO_METHOD* method = linkSecBioMethod();
    BIO* bio = method == nullptr ? nullptr : BIO_new(method);
    if (bio == nullptr) {
        // As SSL_set_fd reports a BIO it cannot make.
        ERR_raise(ERR_LIB_SSL, ERR_R_BUF_LIB);
        return 0;
    }
    BIO_ctrl(bio, kLinkSecBioAttachCallback, 0, callback);
    SSL_set_bio(ssl, bio, bio);
    return 1;
}

} // namespace linksec::stream::openssl
