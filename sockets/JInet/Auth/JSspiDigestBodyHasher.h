#pragma once
// Reads a request body to its end and hashes it with MD5 for Digest's "auth-int". At
// the end the 16-byte digest becomes the body reader's side data (so a later leg need
// not read the body again) and the reader is rewound, so the request still sends the
// whole body. It holds its listener weakly: a session that goes away is not kept alive.

#include <memory>

#include "runtime/Shared/NewCrypto/IHash.h"
#include "sockets/JInet/Auth/ISspiDigestBodyHasherListener.h"
#include "sockets/JScheduler/Readers/IAsyncSourceReader.h"

namespace sockets::jinet {

class JSspiDigestBodyHasher final : public jscheduler::IAsyncSourceReaderListener,
                                    public std::enable_shared_from_this<JSspiDigestBodyHasher>
{
public:
    // Starts reading; a failure to make the hash (logged at level 2) or to start the
    // reader is answered here and nothing is reported later. Otherwise the listener
    // hears onHashDone or onHashFailed, possibly before start returns.
    QvResult start(std::shared_ptr<jscheduler::IAsyncSourceReader> body,
                   std::weak_ptr<ISspiDigestBodyHasherListener> listener);
    // Stops reading; the listener hears nothing more.
    void stop();

    void onDataAvailable() override;

private:
    void _readAll();
    QvResult _hashBuffer(const std::shared_ptr<jscheduler::JAsyncBuffer>& buffer);
    QvResult _finish();
    void _report(const QvResult& result);

    std::shared_ptr<jscheduler::IAsyncSourceReader> _body;
    std::weak_ptr<ISspiDigestBodyHasherListener> _listener;
    std::shared_ptr<IHash> _md5;
    bool _reading = false;
    bool _done = false;
};

} // namespace sockets::jinet
