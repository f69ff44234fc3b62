#pragma once
// The assembler of connections over the asynchronous-io provider: a device
// stack over an asynchronous device adapter whose channel the provider opens.
// This system's provider is the disabled one, so every assembly ends with its
// 2018. Used on the thread of its io service.

#include "comm/io/service/AbstractIoAssembler.h"
#include "comm/io/stats/IoStats.h"

namespace comm::io::async {

class EPAsyncAssembler final : public service::AbstractIoAssembler
{
public:
    explicit EPAsyncAssembler(stats::IoStats stats) : _stats(std::move(stats)) {}

    // checkAssembly's failure; 2005 for an io device type other than 0 and 1 or
    // an io system other than {0, 0} and {0, 1}; the provider's device-id failure
    // (2018 here); 2022 without the transport's device statistics node; the
    // statistics', the device's open or the device stack's failure.
    int32 createDeviceStack(const socket::ISocketAssembly& assembly, std::shared_ptr<stack::DeviceStack>& out) override;

private:
    stats::IoStats _stats;
};

} // namespace comm::io::async
