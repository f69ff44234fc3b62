#pragma once
// The byte form of stored proxy credentials: records back to back, each of six
// fields of UTF-8 text ended by one zero byte (credential family, second key text,
// user name, password, domain, binding). There is no count and no end record; a
// reader stops at the end of the bytes or at a record whose first field is empty.
//
// The binding is the target text of the proxy for which the credentials were
// entered. Records written without one carry "quiet" there; such records are
// unbound.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"

class QvMemBlock;
class QvMemStore;

namespace sockets::jinet {

class JUserCredentials;

struct JCredentialsRecord
{
    JCredentialsRecord();

    JCredentialsKey key;
    // Secure texts.
    QvString user;
    QvString password;
    QvString domain;
    // Empty: unbound.
    QvString boundTarget;
};

class JCredentialsBlob
{
public:
    // The sixth field of a record without binding.
    static constexpr const QvChar* kUnboundField = u"quiet";

    // Appends the record's six fields; eNoMemory when the store cannot grow (the
    // store may then hold part of the record).
    static QvResult append(QvMemStore& blob, const JCredentialsRecord& record);
    // The whole records of the bytes, in order.
    static std::vector<JCredentialsRecord> read(const uint8* bytes, uint32 size);
};

} // namespace sockets::jinet
