/*
 * Starts the two RPC tests on the task host. Each public start locks the host, builds its test
 * object and hands it to _start. _start copies the optional connection spec into the test's socket
 * session, makes a numbered RPC session bound to that session, submits the test to the host,
 * writes the extra-tests header and then starts the test. A failure before submission leaves
 * nothing submitted. A failure of the test's own start removes the task from the host again.
 */
#include "wizard/lib/Impl/WizRpc.h"

#include "comm/collect/NoThrowMake.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Impl/WizRpcTask.h"
#include "wizard/lib/Rpc/RpcSessionAdaptor.h"

QvResult WizRpc::startIpRangeDownload(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                      const QvString& dnsName, const std::vector<uint32>& ports,
                                      const std::shared_ptr<WizConnectionSpecView>& spec,
                                      const std::shared_ptr<IWizRangeTaskListener>& listener)
{
    std::shared_ptr<IWizTaskHost> host;
    // When no host can be had, the start stops before any test is made and returns the failure
    // with this location appended.
    const QvResult locked = lockTaskHost(host);
    if (locked.failed()) return appendedAt(locked, QV_LOCATION);
    // The range test also gets the listener here, as the range listener that later receives
    // rangesReceived. It also gets the product setting that decides whether private targets
    // survive the filter.
    const auto task = std::make_shared<WizRpcIpRangeDownload>(host, budgetMs, listener,
                                                              getProductSettings().allowPrivateProbeTargets);
    task->setListener(listener);
    return _start(*host, task, serverType, ipv4Address, dnsName, ports, spec);
}

QvResult WizRpc::startSecureCommTest(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                     const QvString& dnsName, const std::vector<uint32>& ports,
                                     const std::shared_ptr<WizConnectionSpecView>& spec,
                                     const std::shared_ptr<IWizTaskListener>& listener)
{
    std::shared_ptr<IWizTaskHost> host;
    const QvResult locked = lockTaskHost(host);
    if (locked.failed()) return appendedAt(locked, QV_LOCATION);
    const auto task = std::make_shared<WizRpcSecureCommTest>(host, budgetMs);
    task->setListener(listener);
    return _start(*host, task, serverType, ipv4Address, dnsName, ports, spec);
}

QvResult WizRpc::_start(IWizTaskHost& host, const std::shared_ptr<WizRpcTaskBase>& task, const QvString& serverType,
                        const QvString& ipv4Address, const QvString& dnsName, const std::vector<uint32>& ports,
                        const std::shared_ptr<WizConnectionSpecView>& spec)
{
    std::shared_ptr<sockets::jinet::ConnectionSpec> connectionSpec;
    // Without a spec, the task session is created with a null connection spec; with one, the test
    // gets its own copy of the spec.
    if (spec) connectionSpec = std::make_shared<sockets::jinet::ConnectionSpec>(spec->getSpec());
    QvResult result = task->createTaskSession(connectionSpec);
    if (result.failed()) return appendedAt(result, QV_LOCATION);

    // The agent's io service makes its sockets in the test's socket session.
    const auto session = comm::collect::makeSharedNoThrow<comm::wiz::RpcSessionAdaptor>(++_sessionCounter,
                                                                                      task->getSessionId());
    // The session is made without throwing, and a null result is reported as out of memory. Its
    // number comes from the atomic counter, pre-incremented, so the first session is 1 and
    // concurrent starts get distinct numbers.
    if (!session) return appendedAt(QvResult(QvError::eNoMemory, u"No RPC session"), QV_LOCATION);
    session->setAllowTestCerts(getProductSettings().allowTestCerts);
    // The session's start answers a plain status code, so it is wrapped in a QvResult with its own
    // message.
    const int32 started = session->start();
    if (qvFailed(started)) return appendedAt(QvResult(started, u"Cannot start the RPC session"), QV_LOCATION);
    task->setSession(session);

    // Submission must come before the test's start. The start hands the call to the pool, and the
    // pool's run removes the task from the host when it ends; cancel may also arrive once the task
    // is submitted.
    result = host.submit(task);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    host.writeAdditionalTestsHeader();
    result = task->start(serverType, ipv4Address, dnsName, ports);
    // A failed start is taken back out of the host here. Its result is returned as the start gave
    // it, which already carries the start's location.
    if (result.failed()) {
        host.removeTask(task.get());
        return result;
    }
    return QvResult(QvError::eNoError);
}
