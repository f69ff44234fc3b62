/*
 * Makes an acceptor-role fake-SSL handler through the stack factory, opens it without an io stack,
 * and hands it out only when both steps succeed.
 */
#include "comm/io/crypto/FakeSSLHandlerCreator.h"

#include "comm/io/crypto/FakeSSLHandler.h"

namespace comm::io::crypto {

int32 FakeSSLHandlerCreator::create(std::shared_ptr<handler::IProtocolHandler>& out)
{
    out.reset();
    std::shared_ptr<FakeSSLHandler> handler;
    int32 code = comm::stack::createStack(handler, FakeSSLHandler::kAcceptor, _upper);
    if (!qvFailed(code)) code = handler->open(nullptr);
    if (qvFailed(code)) return code;
    out = std::move(handler);
    return QvError::eNoError;
}

} // namespace comm::io::crypto
