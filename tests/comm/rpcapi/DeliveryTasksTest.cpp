/*
 * Runs each delivery task on its own worker thread and checks that the task calls its target (a
 * neighbour, a service or a client) and then reports 2000, whatever the target answered. A task
 * built with a null target reports 2021. RegisteringAgent accepts the service, keeps every
 * response it is asked to post and answers 2022. FailingHandler fails every request with 2010, and
 * NamesSeen records each service name it is told.
 */
#include <gtest/gtest.h>

#include "comm/rpcapi/adaptor/DeliveryTasks.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"

using namespace comm::rpc;
using rpcapi_testing::RpcAgentStub;
using rpcapi_testing::TestNeighbour;

namespace delivery_tasks_test {

class RegisteringAgent final : public RpcAgentStub
{
public:
    int32 associateService(ServiceAdaptor*) override { return 2000; }
    int32 postResponse(const comm::rpcapi::RpcResponsePtr& response, const comm::rpcapi::RequestContext&) override
    {
        // Every response is kept, even though the post itself is answered with 2022.
        posted.push_back(response);
        return 2022;
    }
    std::vector<comm::rpcapi::RpcResponsePtr> posted;
};

class FailingHandler final : public IRpcServiceHandler
{
public:
    QvResult handleRequest(const comm::rpcapi::RpcCallRequestPtr&, comm::rpcapi::RpcResponsePtr&) override
    {
        return QvResult(2010);
    }
};

class NamesSeen final : public IServiceNameListener
{
public:
    void serviceNameChanged(int32, const QvString& name) override { names.push_back(name); }
    std::vector<QvString> names;
};

// Runs the task on a worker and answers its result.
int32 runOnWorker(const std::shared_ptr<QvTask>& task)
{
    // Each task gets a fresh worker that is started, given the task, stopped and joined. The
    // result is read only after the worker thread has ended.
    QvWorkerThread worker(u"DeliveryStream(9)", QvThread::kComMultithreaded);
    worker.start();
    worker.addTask(task);
    // The wait is bounded, so a task that never finishes still lets the test go on to read its
    // result.
    task->waitForCompletion(30000);
    worker.stop();
    worker.join(QvSync::kInfinite, false, false);
    return task->getResult().getCode();
}

} // namespace delivery_tasks_test

using namespace delivery_tasks_test;

TEST(DeliveryTasksTest, EachTaskCallsItsTargetAndAnswers2000WhateverTheTargetAnswered)
{
    RegisteringAgent agent;
    ServiceAdaptor service(3, std::make_shared<FailingHandler>(), &agent);
    ASSERT_EQ(service.init(), 2000);
    auto names = std::make_shared<NamesSeen>();
    service.addListener(names);
    TestNeighbour neighbour(3);
    comm::rpcapi::ClientAdaptor client(1, 3, &agent);

    const auto request = std::make_shared<comm::rpcapi::RpcCallRequest>(u"s", u"p", nullptr, nullptr, 5, 0, 0);
    const auto response = std::make_shared<comm::rpcapi::RpcResponse>(QvResult(8000));

    EXPECT_EQ(runOnWorker(std::make_shared<ConnectionStatusDelivery>(&neighbour, 0, 9001)), 2000);
    EXPECT_EQ(neighbour.statuses(), (std::vector<std::pair<int32, int32>>{{0, 9001}}))
        << "told, though it answered 2029";
    // The handler's 2010 still yields a response, posted with transport status 8102. The post's
    // 2022 does not change the task's 2000.
    EXPECT_EQ(runOnWorker(std::make_shared<RequestDelivery>(&service, request, comm::rpcapi::RequestContext{})), 2000);
    ASSERT_EQ(agent.posted.size(), 1u) << "the service answered, though the post failed";
    EXPECT_EQ(agent.posted[0]->transportStatus().getCode(), 8102);
    EXPECT_EQ(runOnWorker(std::make_shared<ServiceNameDelivery>(&service, QvString(u"gw"))), 2000);
    // The listener added to the service hears the name exactly once.
    EXPECT_EQ(names->names, std::vector<QvString>{QvString(u"gw")});
    EXPECT_EQ(runOnWorker(std::make_shared<ResponseDelivery>(&client, nullptr, response)), 2000)
        << "the client refused it (2019): no call waits";
    // The service is dissociated before the agent it registered with leaves scope.
    service.dissociate();
}

TEST(DeliveryTasksTest, ATaskWithoutTargetAnswers2021)
{
    const auto request = std::make_shared<comm::rpcapi::RpcCallRequest>(u"s", u"p", nullptr, nullptr, 5, 0, 0);
    const auto response = std::make_shared<comm::rpcapi::RpcResponse>(QvResult(8000));
    const std::shared_ptr<QvTask> tasks[] = {
        std::make_shared<ConnectionStatusDelivery>(nullptr, 0, 2000),
        std::make_shared<RequestDelivery>(nullptr, request, comm::rpcapi::RequestContext{}),
        std::make_shared<ResponseDelivery>(nullptr, nullptr, response),
        std::make_shared<ServiceNameDelivery>(nullptr, QvString(u"gw")),
    };
    // The expected task names, in the same order as tasks.
    const char16_t* names[] = {u"ConnectionStatusDelivery", u"RequestDelivery", u"ResponseDelivery",
                               u"ServiceNameDelivery"};
    for (size_t i = 0; i < std::size(tasks); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(tasks[i]->getName().getText()), names[i]);
        // Each null-target task reports 2021 rather than calling anything.
        EXPECT_EQ(runOnWorker(tasks[i]), 2021);
    }
}
