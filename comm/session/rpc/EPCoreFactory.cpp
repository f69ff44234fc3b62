/*
 * Makes a session core for a session id and session, passing along the factory's poster. An
 * allocation failure leaves the out pointer empty and answers eNoMemory.
 */
#include "comm/session/rpc/EPCoreFactory.h"

#include <new>

namespace comm::session::rpc {

int32 EPCoreFactory::create(int64 sessionId, const std::shared_ptr<IEPSession>& session,
                            std::shared_ptr<EPSessionCore>& out)
{
    try {
        out = std::make_shared<EPSessionCore>(sessionId, session, _poster);
        return QvError::eNoError;
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
}

const std::shared_ptr<IEPCoreFactory>& EPCoreFactory::instance()
{
    // Built on the first call, with no poster.
    static const std::shared_ptr<IEPCoreFactory> factory = std::make_shared<EPCoreFactory>();
    return factory;
}

} // namespace comm::session::rpc
