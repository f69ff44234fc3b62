#pragma once
// What every script processor keeps: the script URL, the target URL and its
// listeners; and how it reports to them.

#include <memory>

#include "sockets/JInet/Sniff/IScriptEventListener.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"
#include "sockets/JInet/Sniff/IScriptProcessorListener.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

namespace sockets::jinet {

class JScriptProcessorBase : public jscheduler::JParallelTaskBase,
                             public IScriptProcessor,
                             public std::enable_shared_from_this<JScriptProcessorBase>
{
public:
    void setUrl(const QvString& url) override { _url = url; }
    void setTargetUrl(const QvString& url) override { _targetUrl = url; }
    void setListener(IScriptProcessorListener* listener) override { _listener = listener; }
    void setEventListener(IScriptEventListener* listener) override { _eventListener = listener; }
    std::shared_ptr<jscheduler::JParallelTaskBase> asTask() override { return shared_from_this(); }

    const QvString& getUrl() const { return _url; }
    const QvString& getTargetUrl() const { return _targetUrl; }

protected:
    void reportStarted() const
    {
        if (_listener != nullptr) _listener->processorStarted();
    }
    void reportProxy(const JProxyEndpoint& endpoint, int32 scoreDelta) const
    {
        if (_listener != nullptr) _listener->proxyFound(endpoint, scoreDelta);
    }
    void reportFinished(bool complete) const
    {
        if (_listener != nullptr) _listener->processorFinished(complete);
    }
    // Tells the listener, then leaves the director (which may release this task):
    // call it last.
    void reportFinishedAndFinish(bool complete)
    {
        reportFinished(complete);
        finish();
    }
    // Null while none is set.
    IScriptEventListener* getEventListener() const { return _eventListener; }

private:
    QvString _url;
    QvString _targetUrl;
    IScriptProcessorListener* _listener = nullptr;
    IScriptEventListener* _eventListener = nullptr;
};

} // namespace sockets::jinet
