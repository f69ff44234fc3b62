// libFuzzer target for the Basic challenge a proxy sends: any text is either refused
// as another scheme or gives a realm that is a part of it (or "unspecified realm").
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/JBasicAuthSession.h"
#include "tests/support/fuzz/FuzzWideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::u16string units = qvtest::fuzzWideText(data, size);
    const QvString challenge(units.c_str());
    sockets::jinet::JBasicAuthSession session(nullptr);
    const QvResult parsed = session.init(u"proxy : 3128", challenge);
    if (parsed.failed()) {
        if (parsed.getCode() != QvError::eBadProtocol) std::abort();
        return 0;
    }
    const QvString realm = session.getRealm();
    if (realm.getLength() == 0) std::abort();
    if (!(realm == sockets::jinet::JBasicAuthSession::kUnspecifiedRealm) && challenge.find(realm) < 0) std::abort();
    return 0;
}
