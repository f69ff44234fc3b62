#pragma once
// Collects the working connection specs one agent finds, in arrival order, and
// hands the first of them to its listeners: only the first spec found is tested
// further.

#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Scenario/IConnectionSpecCollection.h"

class WizConnectionSpecView;

// An agent waiting for a connection spec.
class ISpecSink
{
public:
    virtual ~ISpecSink() = default;
    virtual void setSpec(const std::shared_ptr<WizConnectionSpecView>& spec) = 0;
};

class COrloConnectionSpecCollector final : public IConnectionSpecCollection
{
public:
    void submitSpec(const std::shared_ptr<WizConnectionSpecView>& spec);
    std::vector<std::shared_ptr<WizConnectionSpecView>> copySpecs() override;
    void addListener(std::shared_ptr<ISpecSink> sink);

private:
    QvMutex _lock{u"COrloConnectionSpecCollector::_lock"};
    std::vector<std::shared_ptr<ISpecSink>> _listeners;            // guarded by _lock
    std::vector<std::shared_ptr<WizConnectionSpecView>> _specs;     // guarded by _lock
};
