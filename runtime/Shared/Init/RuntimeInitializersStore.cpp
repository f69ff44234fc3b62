/*
 * Keeps initialisers in a multimap keyed by order number and shutdown functions in a vector, both
 * inside an implementation object that every method checks for null. runInitializers drains the
 * map from the front, stops at the first failure and stores it for getResult. runShutdown drains
 * the vector from the back. Flags record which runs have happened, so a repeated or late run of
 * the initialisers only records eBadState.
 */
#include "runtime/Shared/Init/RuntimeInitializersStore.h"

#include <map>
#include <new>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvContract.h"

class RuntimeInitializersStoreImpl
{
public:
    bool initialised = false;
    bool shutDown = false;
    QvResult result{QvError::eNoError};
    // A multimap inserts after the entries with an equal key: registration order.
    std::multimap<uint32, QvInitFunction> initialisers;
    std::vector<QvInitFunction> shutdownFunctions;
};

RuntimeInitializersStore& RuntimeInitializersStore::getInstance()
{
    static RuntimeInitializersStore store;
    return store;
}

// With nothrow new a failed allocation leaves _impl null. Registrations are then dropped, the runs
// do nothing, and getResult answers eNoMemory.
RuntimeInitializersStore::RuntimeInitializersStore()
    : _impl(new (std::nothrow) RuntimeInitializersStoreImpl)
{
}

RuntimeInitializersStore::~RuntimeInitializersStore() = default;

void RuntimeInitializersStore::registerInitializer(uint32 order, QvInitFunction function)
{
    QV_CONTRACT(order != 0);
    if (_impl) _impl->initialisers.emplace(order, function);
}

void RuntimeInitializersStore::registerShutdown(QvInitFunction function)
{
    if (_impl) _impl->shutdownFunctions.push_back(function);
}

void RuntimeInitializersStore::runInitializers()
{
    if (!_impl) return;
    if (_impl->initialised) {
        _impl->result = QvResult::makeError(QvError::eBadState, u"RuntimeInitializersStore already initialized",
                                            QV_LOCATION);
        return;
    }
    if (_impl->shutDown) {
        _impl->result = QvResult::makeError(QvError::eBadState, u"RuntimeInitializersStore already shutdown",
                                            QV_LOCATION);
        return;
    }
    // Take one entry at a time: an initialiser may register further ones.
    while (!_impl->initialisers.empty()) {
        // The entry is removed before the call, so an order-1 initialiser registered while order 3
        // runs is run next.
        const QvInitFunction function = _impl->initialisers.begin()->second;
        _impl->initialisers.erase(_impl->initialisers.begin());
        // A null function is dropped without counting as a failure.
        if (function == nullptr) continue;
        const QvResult outcome = function();
        if (outcome.failed()) {
            _impl->result = outcome;
            break;
        }
    }
    // After a failure this drops the initialisers that never ran, and no later call runs them.
    _impl->initialisers.clear();
    _impl->initialised = true;
}

QvResult RuntimeInitializersStore::getResult() const
{
    if (!_impl) return QvResult(QvError::eNoMemory);
    // A stored failure is wrapped with this location each time it is asked for.
    if (_impl->result.failed()) return QvResult::errorReturned(_impl->result, QV_LOCATION);
    return _impl->result;
}

void RuntimeInitializersStore::runShutdown()
{
    if (!_impl) return;
    // Shutdown functions that register further ones are run too.
    while (!_impl->shutdownFunctions.empty()) {
        // The function is taken from the back and popped before the call, so one registered during
        // the call runs next.
        const QvInitFunction function = _impl->shutdownFunctions.back();
        _impl->shutdownFunctions.pop_back();
        if (function != nullptr) QvResult::logIfFailed(2, function(), QV_LOCATION);
    }
    _impl->result = QvResult(QvError::eNoError);
    _impl->shutDown = true;
}

namespace QvRuntimeInit {

int32 registerInitializer(uint32 order, QvInitFunction function)
{
    RuntimeInitializersStore::getInstance().registerInitializer(order, function);
    return 0;
}

void registerShutdown(QvInitFunction function)
{
    RuntimeInitializersStore::getInstance().registerShutdown(function);
}

} // namespace QvRuntimeInit
