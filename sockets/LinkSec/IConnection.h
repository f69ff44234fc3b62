#pragma once
// One TLS connection as a transformation between byte buffers: received
// bytes in, bytes to send out. It never touches a socket.
//
// Codes 2000 and below are success; eIncomplete (2013) asks for more received
// bytes, eEnd (2014) means the peer closed the TLS session.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace linksec {

class IConnection
{
public:
    enum Role : int32
    {
        eRoleServer = 1,
        eRoleClient = 2,
    };

    // Encrypts all of the plaintext into the writer.
    virtual int32 protect(QvMemReader& plaintext, QvMemWriter& ciphertext) = 0;
    // Decrypts every complete record of the ciphertext into the writer; a
    // partial record is kept until more bytes come.
    virtual int32 process(QvMemReader& ciphertext, QvMemWriter& plaintext) = 0;
    // One handshake step with the bytes received since the last step; the
    // bytes to send go to the writer. Repeat while eIncomplete.
    virtual QvResult handshake(QvMemReader& received, QvMemWriter& toSend) = 0;
    // Writes the closing alert.
    virtual QvResult close(QvMemWriter& toSend) = 0;
    virtual QvResult isNameVerified(bool& verified) = 0;
    // QvStatus::eYes or QvStatus::eNo.
    virtual QvResult isSessionReused() = 0;
    // 20 SSLv2, 30 SSLv3, 31 TLS 1.0, 32 TLS 1.1, 33 TLS 1.2.
    virtual QvResult getProtocolVersion(int32& version) = 0;
    virtual int32 getRole() = 0;
    virtual ~IConnection() = default;
};

} // namespace linksec
