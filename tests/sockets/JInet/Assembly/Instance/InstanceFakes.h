#pragma once
// Fakes of the services that only the instance and its entry points deal with (the host
// services and the creators the entry points call); the seam fakes shared with the
// installer tests are in ServiceFakes.

#include <functional>
#include <memory>
#include <string>

#include "sockets/JInet/Assembly/JCustomCdaRunnerCreatorBase.h"
#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"
#include "sockets/JInet/Assembly/JTestUdpRunnerCreatorBase.h"
#include "sockets/JInet/Interface/IJInetConnectionSpecSink.h"
#include "sockets/JInet/Interface/IJInetCredentialsAcquirer.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::instancetest {

using servicefakes::EventLog;
using servicefakes::FakeIoMonitorSource;
using servicefakes::FakeSslConnectorFactory;

// A service of any id; adds "<name> destroyed" to the log when it goes.
class FakeService : public IJInetService
{
public:
    FakeService(int32 serviceId, std::string name = {}, std::shared_ptr<EventLog> log = nullptr);
    ~FakeService() override;
    int32 getServiceId() const override { return _serviceId; }

private:
    int32 _serviceId;
    std::string _name;
    std::shared_ptr<EventLog> _log;
};

// An installer that runs the given step.
class FakeInstaller : public JInetInstallableServiceBase
{
public:
    explicit FakeInstaller(std::function<int32(IJInetServiceHost&)> step) : _step(std::move(step)) {}
    int32 install(IJInetServiceHost& host) override { return _step(host); }

private:
    std::function<int32(IJInetServiceHost&)> _step;
};

class FakeCredentialsAcquirer : public IJInetCredentialsAcquirer
{
public:
    int32 getServiceId() const override;
    void acquireCredentials(QvResult& result, const QvChar*, const QvChar*, QvString&, QvString&, QvString&,
                            uint8&) override;
    void cancelAcquisition() override {}
};

class FakeSpecSink : public IJInetConnectionSpecSink
{
public:
    int32 getServiceId() const override;
    void onConnectionSpec(const std::shared_ptr<ConnectionSpec>&, const QvString&, const QvString&,
                          const QvString&) override
    {
    }
};

class FakeCdaRunnerCreator : public JCustomCdaRunnerCreatorBase
{
public:
    explicit FakeCdaRunnerCreator(int32 serviceId) : _serviceId(serviceId) {}
    int32 getServiceId() const override { return _serviceId; }
    int32 create(std::shared_ptr<ICustomCdaRunner>& runner) override;
    std::shared_ptr<JInetConfig> config() const { return _getConfig(); }
    std::shared_ptr<JAuthProvider> authProvider() const { return _getAuthProvider(); }

private:
    int32 _serviceId;
};

class FakeUdpRunnerCreator : public JTestUdpRunnerCreatorBase
{
public:
    int32 getServiceId() const override;
    int32 create(std::shared_ptr<ITestUdpRunner>& runner) override;
    std::shared_ptr<JInetConfig> config() const { return _getConfig(); }
};

} // namespace sockets::jinet::instancetest
