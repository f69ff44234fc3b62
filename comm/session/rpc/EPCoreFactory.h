#pragma once
// Makes the cores of endpoint sessions. One instance serves the process; a
// session may be given another (tests give one that posts quanta their way).

#include <memory>

#include "comm/session/rpc/EPSessionCore.h"

namespace comm::session::rpc {

class IEPCoreFactory
{
public:
    virtual ~IEPCoreFactory() = default;
    // 2000 with the core (not yet initialised), or eNoMemory (2004).
    virtual int32 create(int64 sessionId, const std::shared_ptr<IEPSession>& session,
                         std::shared_ptr<EPSessionCore>& out) = 0;
};

class EPCoreFactory final : public IEPCoreFactory
{
public:
    explicit EPCoreFactory(std::shared_ptr<comm::session::schedule::IQuantumPoster> poster = nullptr)
        : _poster(std::move(poster))
    {
    }
    int32 create(int64 sessionId, const std::shared_ptr<IEPSession>& session,
                 std::shared_ptr<EPSessionCore>& out) override;

    // The process-wide factory.
    static const std::shared_ptr<IEPCoreFactory>& instance();

private:
    std::shared_ptr<comm::session::schedule::IQuantumPoster> _poster;
};

} // namespace comm::session::rpc
