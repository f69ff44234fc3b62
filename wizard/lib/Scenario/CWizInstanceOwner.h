#pragma once
// The test library instance as the sequences see it: one per process, shared
// by every sequence the builder makes.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class IWizCredentialUI;
class IWizInstance;

namespace sockets::jinet {
struct ConnectionSpec;
}

class CWizInstanceOwner
{
public:
    explicit CWizInstanceOwner(std::shared_ptr<IWizInstance> instance);

    // Both answer eNoError whatever the instance says.
    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> ui);
    // Cancels the library's active tests; the agents end through their callbacks.
    QvResult cancel();
    // Called when a sequence finished; nothing to do.
    QvResult onCompleted();
    // Stores the connection spec as the product's connection setting: the instance's answer.
    QvResult storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag);

private:
    std::shared_ptr<IWizInstance> _instance;
};
