/*
 * Builds its scheduler, engine, factories and neighbour manager in init(). create() runs init()
 * only after a shared_ptr owns the object, because init() calls shared_from_this(). Each quantum
 * resets the scheduler, runs the neighbours and then runs the scheduler's quantum.
 */
#include "tests/support/comm/EndpointSessionFixture.h"

#include "comm/transport/GlobalShaping.h"

namespace qvtest {

namespace csr = comm::session::rpc;
namespace css = comm::session::schedule;

EndpointSessionFixture::EndpointSessionFixture(int64 sessionId, csr::SessionTransportGroups groups,
                                               std::shared_ptr<css::IQuantumPoster> poster)
    : _sessionId(sessionId), _groups(std::move(groups)), _poster(std::move(poster))
{
}

int32 EndpointSessionFixture::create(int64 sessionId, csr::SessionTransportGroups groups,
                                     std::shared_ptr<EndpointSessionFixture>& out,
                                     std::shared_ptr<css::IQuantumPoster> poster)
{
    // Cleared first so that out stays empty on any failure.
    out.reset();
    std::shared_ptr<EndpointSessionFixture> made(
        new EndpointSessionFixture(sessionId, std::move(groups), std::move(poster)));
    const int32 code = made->init();
    if (code != 2000) return code;
    out = std::move(made);
    return 2000;
}

EndpointSessionFixture::~EndpointSessionFixture()
{
    // The scheduler is stopped before anything it may call into is released. The neighbour manager
    // goes before its factory because it holds the factory's raw pointer.
    if (_scheduler) _scheduler->stop();
    _neighbors.reset();
    _neighborFactory.reset();
    _engineFactory.reset();
    _engine.reset();
    _scheduler.reset();
}

int32 EndpointSessionFixture::init()
{
    _scheduler = std::make_unique<css::SessionScheduler>(
        _sessionId, std::make_shared<css::SessionQuantumFactory>(shared_from_this()), _poster);
    const int32 code = _scheduler->start();
    if (code != 2000) return code;
    _engine = std::make_unique<comm::routing::rpc::RpcEngine>();
    _engineFactory = std::make_unique<comm::routing::rpc::EngineFactory>();
    // Both factory objects receive raw pointers, so this object and _neighborFactory must outlive
    // the manager.
    _neighborFactory = std::make_unique<csr::NeighborFactory>(this);
    _neighbors = std::make_shared<csr::NeighborMgr>(_neighborFactory.get());
    return 2000;
}

void EndpointSessionFixture::runQuantum()
{
    ++quanta;
    _scheduler->reset();
    // The neighbours' result is not checked here.
    runNeighbors();
    _scheduler->runQuantum();
}

int32 EndpointSessionFixture::runNeighbors()
{
    const int32 code = _neighbors ? _neighbors->runQuantum() : 2000;
    // Codes above 2000 pass through and all others become 2000: 2005 stays 2005, 1999 gives 2000.
    return code > 2000 ? code : 2000;
}

std::shared_ptr<csr::IRpcConnectionMonitor> EndpointSessionFixture::getConnectionMonitor() const
{
    return _neighbors;
}

uint16 EndpointSessionFixture::protocolVersion() const
{
    return comm::transport::processProtocolVersion();
}

std::shared_ptr<csr::IEPSession> EndpointSessionFixture::getSession() const
{
    // shared_from_this() on a const object yields a pointer to const, so the const is cast away to
    // match the interface.
    return std::const_pointer_cast<EndpointSessionFixture>(shared_from_this());
}

} // namespace qvtest
