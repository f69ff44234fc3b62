#pragma once
// The two places the known record comes from: the protocol's LastGood record (the
// Registry source bit) and its first manual entry (the User source bit).

#include <memory>

#include "sockets/JInet/Cda/IStartupDetectSource.h"

namespace sockets::jinet {

class IConnectionSpecStore;

class JStartupDetectSourceBase : public IStartupDetectSource
{
public:
    void setProtocolIndex(int32 protocolIndex) { _protocolIndex = protocolIndex; }
    void setStore(std::shared_ptr<IConnectionSpecStore> store) { _store = std::move(store); }

protected:
    int32 _protocolIndex = -1;
    std::shared_ptr<IConnectionSpecStore> _store;
};

class JStartupLastGoodSource final : public JStartupDetectSourceBase
{
public:
    bool load(JStoredSpecRecord& record) override;
    uint32 getHistoryBits() const override;
};

class JStartupManualSource final : public JStartupDetectSourceBase
{
public:
    bool load(JStoredSpecRecord& record) override;
    uint32 getHistoryBits() const override;
};

} // namespace sockets::jinet
