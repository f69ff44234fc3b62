#pragma once
// Downloads a whole body from a URL, following redirects (the PAC and INS files of
// proxy discovery): a JHttpRedirectStage for the head, then the body into the store.

#include <memory>

#include "sockets/JHttp/JHttpDataCoordinatorSyncBase.h"
#include "sockets/JInet/Http/JHttpRedirectStage.h"

namespace sockets::jinet {

class JHttpDataRedirectCoordinator final : public jhttp::JHttpDataCoordinatorSyncBase
{
public:
    JHttpDataRedirectCoordinator() : JHttpDataRedirectCoordinator(std::make_shared<JHttpRedirectStage>()) {}

    void setConfig(std::shared_ptr<JInetConfig> config) { _redirectStage->coordinator().setConfig(std::move(config)); }
    void setRedirectListener(IHttpRedirectListener* listener) { _redirectStage->coordinator().setRedirectListener(listener); }
    void setUrl(const QvString& url) { _redirectStage->coordinator().setUrl(url); }

private:
    explicit JHttpDataRedirectCoordinator(std::shared_ptr<JHttpRedirectStage> stage)
        : JHttpDataCoordinatorSyncBase(stage, stage->coordinator()), _redirectStage(std::move(stage))
    {
    }

    std::shared_ptr<JHttpRedirectStage> _redirectStage;
};

} // namespace sockets::jinet
