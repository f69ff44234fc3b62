#pragma once
// Holds the one instance a factory F makes. The process-wide container of each
// factory (global()) is opened by the runtime's initialiser under F::kOrder and
// closed by its shutdown pass; currentProvider tells an instance not made yet
// (2007) from a container already closed (2014).
//
// No lock: open runs during the single-threaded start-up, close during the
// shutdown pass, and readers only copy the shared pointer.

#include <memory>
#include <utility>

#include "comm/logging/Log.h"
#include "runtime/Shared/Init/QvRuntimeInit.h"

namespace comm::provider {

template <typename F>
class SingletonContainer : public F
{
public:
    using Provider = typename F::Provider;

    template <typename... Args>
    explicit SingletonContainer(Args&&... args) : F(std::forward<Args>(args)...)
    {
    }
    ~SingletonContainer() override { close(); }
    SingletonContainer(const SingletonContainer&) = delete;
    SingletonContainer& operator=(const SingletonContainer&) = delete;

    // The held instance, made (and installed) when there is none yet; empty when
    // the factory made nothing. A provider that failed to start is installed.
    std::shared_ptr<Provider> open()
    {
        if (_instance)
            return _instance;
        std::shared_ptr<Provider> made;
        this->createProvider(made);
        if (!made) {
            logging::log(3, u"SingletonContainer::open: failed to create a new singleton instance");
            return _instance;
        }
        if (!_instance) {
            _instance = std::move(made);
            _closed = false;
        }
        return _instance;
    }

    // Takes the instance out for good and releases it; the caller holds the last
    // reference. Empty when already closed.
    std::shared_ptr<Provider> close()
    {
        if (_closed)
            return nullptr;
        _closed = true;
        std::shared_ptr<Provider> taken = std::move(_instance);
        _instance.reset();
        if (taken)
            this->releaseProvider(taken);
        return taken;
    }

    // 2000 with the instance, 2014 when closed, 2007 when not made yet.
    int32 current(std::shared_ptr<Provider>& out) const
    {
        out = _instance;
        if (out)
            return 2000;
        return _closed ? 2014 : 2007;
    }

    // The process-wide container of F.
    static SingletonContainer& global()
    {
        static SingletonContainer container;
        return container;
    }

    // Registers the opening of global() with the runtime under F::kOrder.
    static void registerGlobal() { QvRuntimeInit::registerInitializer(F::kOrder, &_initialize); }

private:
    static QvResult _initialize()
    {
        QvRuntimeInit::registerShutdown(&_shutdown);
        return QvResult(global().open() ? 2000 : 2007);
    }

    static QvResult _shutdown()
    {
        global().close();
        return QvResult(2000);
    }

    std::shared_ptr<Provider> _instance;
    bool _closed = false;
};

} // namespace comm::provider
