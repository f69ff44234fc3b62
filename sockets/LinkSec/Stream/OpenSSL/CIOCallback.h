#pragma once
// Connects the BIO of one TLS connection to the buffers of the current call:
// the reader of received bytes and the writer for bytes to send. Neither is
// owned; the connection sets and clears them inside one locked operation.

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/LinkSec/Stream/OpenSSL/ILinkSecIOCallback.h"

namespace linksec::stream::openssl {

class CIOCallback : public ILinkSecIOCallback
{
public:
    CIOCallback() = default;
    CIOCallback(const CIOCallback&) = delete;
    CIOCallback& operator=(const CIOCallback&) = delete;

    // eUnexpected without an input reader.
    QvResult read(uint8* buffer, uint32 capacity, uint32& count) override;
    // eUnexpected without an output writer.
    QvResult write(const uint8* bytes, uint32 length, uint32& count) override;
    void setActivity() override { _activity = true; }

    void clearActivity() { _activity = false; }
    bool hasActivity() const { return _activity; }

    void setInput(QvMemReader* reader) { _input = reader; }
    void setOutput(QvMemWriter* writer) { _output = writer; }
    // True when there is no input reader or all its bytes were read.
    bool allInputConsumed() const;

private:
    bool _activity = false;
    QvMemReader* _input = nullptr;
    QvMemWriter* _output = nullptr;
};

} // namespace linksec::stream::openssl
