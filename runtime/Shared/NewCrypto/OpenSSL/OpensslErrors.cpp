/*
 * Drains OpenSSL's error queue into a QvResult, one appended line per entry, and turns an OpenSSL
 * return value into a result through that drain.
 */
#include "runtime/Shared/NewCrypto/OpenSSL/OpensslErrors.h"

#include <openssl/err.h>

namespace brqcrypto::openssl {

namespace {

constexpr std::size_t kErrorTextBufferSize = 999;

} // namespace

QvResult appendOpensslErrors(const QvResult& result)
{
    // Success returns before touching the queue, so entries left by other calls stay queued.
    if (result.succeeded()) return result;
    QvResult extended(result);
    for (;;) {
        const char* file = nullptr;
        int line = 0;
        const char* data = nullptr;
        int flags = 0;
        const unsigned long code = ERR_get_error_all(&file, &line, nullptr, &data, &flags);
        // ERR_get_error_all removes the oldest entry; 0 means the queue is empty.
        if (code == 0) break;
        char text[kErrorTextBufferSize] = {};
        ERR_error_string_n(code, text, sizeof text);
        const char* sourceFile = file != nullptr ? file : "";
        // data is shown only when flagged as text, since otherwise it need not be a string.
        if (data != nullptr && (flags & ERR_TXT_STRING) != 0) {
            extended.appendMessage(u"OpenSSL error code %lx in %S line %d : Error data <%S> : Message <%S>", code,
                                   sourceFile, line, data, text);
        } else {
            extended.appendMessage(u"OpenSSL error code %lx in %S line %d : %S", code, sourceFile, line, text);
        }
    }
    return extended;
}

QvResult checkOpensslCall(int32 openSslResult)
{
    if (openSslResult == 1) return QvResult(QvError::eNoError);
    return appendOpensslErrors(QvResult(QvError::eSomeError));
}

} // namespace brqcrypto::openssl
