#pragma once
// The crypto side of one connection: a handshake, then encryption and
// decryption of byte buffers, and the closing alert. Answers are result codes:
// 2000 and below succeed, 2013 asks for more input, 2014 is the peer's close.

#include "comm/io/crypto/CryptoMode.h"
#include "comm/io/crypto/SessionLayerInfo.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::io::crypto {

class ICryptoHandle
{
public:
    virtual CryptoMode getMode() const = 0;
    virtual const SessionLayerInfo& getSessionInfo() const = 0;
    // The peer's certificate carried the expected name.
    virtual bool isNameVerified() const = 0;
    virtual bool isResumed() const = 0;
    virtual bool isHandshakeDone() const = 0;
    virtual ~ICryptoHandle() = default;
    virtual int32 init() = 0;
    // Writes the closing alert, then cleans up.
    virtual int32 close(QvMemWriter& output) = 0;
    virtual void cleanup() = 0;
    // One step with the bytes received since the last one; bytes to send go to
    // output, application data that came with the end of the handshake to extra.
    virtual int32 handshake(QvMemReader& input, QvMemWriter& output, QvMemWriter& extra) = 0;
    virtual int32 encrypt(QvMemReader& plaintext, QvMemWriter& output) = 0;
    virtual int32 decrypt(QvMemReader& ciphertext, QvMemWriter& output) = 0;
};

} // namespace comm::io::crypto
