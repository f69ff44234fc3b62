/*
 * Stores every submitted spec and runs the listeners' setSpec once, for the first spec only.
 */
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"

#include "runtime/Shared/Threads/QvMutexLock.h"

void COrloConnectionSpecCollector::submitSpec(const std::shared_ptr<WizConnectionSpecView>& spec)
{
    QvMutexLock lock(_lock);
    _specs.push_back(spec);
    if (_specs.size() != 1) return;
    // The listeners run while the collector's lock is held.
    for (const std::shared_ptr<ISpecSink>& sink : _listeners) sink->setSpec(spec);
}

std::vector<std::shared_ptr<WizConnectionSpecView>> COrloConnectionSpecCollector::copySpecs()
{
    QvMutexLock lock(_lock);
    return _specs;
}

void COrloConnectionSpecCollector::addListener(std::shared_ptr<ISpecSink> sink)
{
    QvMutexLock lock(_lock);
    _listeners.push_back(std::move(sink));
}
