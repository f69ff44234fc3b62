/*
 * Defines the fake services used by the instance tests. Each reports a fixed id from
 * JInetServiceId, and the runner creators hand back a new fake runner with success. FakeService
 * writes "<name> destroyed" to a shared event log from its destructor, so tests can see when, and
 * in what order, the instance drops its services.
 */
#include "tests/sockets/JInet/Assembly/Instance/InstanceFakes.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet::instancetest {

FakeService::FakeService(int32 serviceId, std::string name, std::shared_ptr<EventLog> log)
    : _serviceId(serviceId), _name(std::move(name)), _log(std::move(log))
{
}

FakeService::~FakeService()
{
    // Logging from the destructor marks the moment the last owner released the service.
    servicefakes::recordEvent(_log, _name + " destroyed");
}

int32 FakeCredentialsAcquirer::getServiceId() const
{
    return JInetServiceId::eCredentialsPrompt;
}

void FakeCredentialsAcquirer::acquireCredentials(QvResult& result, const QvChar*, const QvChar*, QvString&, QvString&,
                                                 QvString&, uint8&)
{
    // This always fails with eNotInitialized and leaves the out strings and byte untouched.
    result = QvResult(QvError::eNotInitialized);
}

int32 FakeSpecSink::getServiceId() const
{
    return JInetServiceId::eConnectionSpecSink;
}

int32 FakeCdaRunnerCreator::create(std::shared_ptr<ICustomCdaRunner>& runner)
{
    // Each call makes a new runner, so two calls never share one.
    runner = std::make_shared<servicefakes::FakeCustomCdaRunner>();
    return QvError::eNoError;
}

int32 FakeUdpRunnerCreator::getServiceId() const
{
    return JInetServiceId::eTestUdpRunnerCreator;
}

int32 FakeUdpRunnerCreator::create(std::shared_ptr<ITestUdpRunner>& runner)
{
    // As with the CDA creator, every call returns a separate runner.
    runner = std::make_shared<servicefakes::FakeTestUdpRunner>();
    return QvError::eNoError;
}

} // namespace sockets::jinet::instancetest
