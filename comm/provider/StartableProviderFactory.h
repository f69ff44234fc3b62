#pragma once
// A factory of providers that are started after they are made and stopped and
// joined when released. Startable is the provider's side that has start(),
// stop() and join(milliseconds) (the provider itself, or one of its bases).

#include <memory>

#include "comm/provider/ProviderFactory.h"

namespace comm::provider {

template <typename P, typename Startable = P>
class StartableProviderFactory : public ProviderFactory<P>
{
public:
    using ProviderFactory<P>::ProviderFactory;

    // A provider that was made but failed to start stays in out.
    int32 createProvider(std::shared_ptr<P>& out) override
    {
        const int32 made = this->newProvider(out);
        if (made > 2000) {
            if (out)
                _startable(*out).stop();
            logging::logResult(made, 3, this->tag(), u"createProvider: failed to create a new provider");
            return made;
        }
        const int32 started = _startable(*out).start();
        if (started > 2000)
            logging::logResult(started, 3, this->tag(), u"createProvider: failed to start the new provider");
        return started;
    }

    // Runs delete, stop and join even after a failed step, so that a release never
    // leaves a provider running; the first failure is the result.
    int32 releaseProvider(std::shared_ptr<P> provider) override
    {
        if (!provider)
            return 2000;
        const int32 deleted = this->deleteProvider(provider);
        const int32 stopped = _startable(*provider).stop();
        const int32 joined = _startable(*provider).join(-1);
        int32 code = 2000;
        for (int32 step : {deleted, stopped, joined}) {
            if (step > 2000) {
                code = step;
                break;
            }
        }
        if (code > 2000)
            logging::logResult(code, 2, this->tag(), u"releaseProvider: failed to stop the provider cleanly");
        return code;
    }

private:
    static Startable& _startable(P& provider) { return static_cast<Startable&>(provider); }
};

} // namespace comm::provider
