#pragma once
// A built test sequence as its runner sees it: started once with a listener,
// cancelled on a stop request, and read out through its collectors of found
// and verified connection specs when it has finished.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class IConnectionSpecCollection;
class ITestSequenceListener;
class IWizCredentialUI;

namespace sockets::jinet {
struct ConnectionSpec;
}

class ITestSequence
{
public:
    using Collection = std::shared_ptr<IConnectionSpecCollection>;

    virtual ~ITestSequence() = default;

    virtual QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI> ui) = 0;
    // Keeps the listener weakly and starts the agents.
    virtual QvResult start(std::weak_ptr<ITestSequenceListener> listener) = 0;
    // Cancels the library's running tests; the agents end as usual.
    virtual QvResult cancel() = 0;
    // eNotFound (2008) when nothing is registered under the key.
    virtual QvResult getFound(int32 key, Collection& out) = 0;
    virtual QvResult getVerified(int32 key, Collection& out) = 0;
    virtual int32 getStepCount() = 0;
    // Stores the spec as the product's connection setting (flag != 0: the second installer).
    virtual QvResult storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag) = 0;
};
