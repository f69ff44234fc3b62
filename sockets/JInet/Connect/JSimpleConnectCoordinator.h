#pragma once
// The connect coordinator of a single gateway address: one director, index 0.
// Whatever made the director fail, the listener hears 4002 with index 0 (so that the
// connect request can ask for another spec for that address); the end of the budget
// gives 2024 with index -1. Runs quietly: directors never log their start.

#include <memory>

#include "sockets/JInet/Connect/JConnectCoordinatorBase.h"

namespace sockets::jinet {

class JSimpleConnectCoordinator final : public JConnectCoordinatorBase
{
public:
    // The tick clock times the budget (null: the system's).
    explicit JSimpleConnectCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JSimpleConnectCoordinator() override;

    void setAddress(std::shared_ptr<JAddress> address) { _address = std::move(address); }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    // The one address whatever the index.
    std::shared_ptr<JAddress> getAddress(int32 index) const override;
    // Cancels the director and the budget.
    void cancel() override;

    void failed(uint32 index, const QvResult& result) override;

private:
    void handleTimeout() override;

    std::shared_ptr<JAddress> _address;
    std::shared_ptr<JConnectDirector> _director;
};

} // namespace sockets::jinet
