#pragma once
// Service 116: makes the custom CDA runners of the gateway protocol.

#include "sockets/JInet/Assembly/JCustomCdaRunnerCreatorBase.h"

namespace sockets::jinet {

class JOrloCdaRunnerCreator : public JCustomCdaRunnerCreatorBase
{
public:
    // preferFakeSsl: the gateway protocol descriptor of every runner prefers the "Fake SSL"
    // connector.
    explicit JOrloCdaRunnerCreator(bool preferFakeSsl);
    JOrloCdaRunnerCreator(const JOrloCdaRunnerCreator&) = delete;
    JOrloCdaRunnerCreator& operator=(const JOrloCdaRunnerCreator&) = delete;

    int32 getServiceId() const override;
    int32 create(std::shared_ptr<ICustomCdaRunner>& runner) override;

private:
    bool _preferFakeSsl;
};

} // namespace sockets::jinet
