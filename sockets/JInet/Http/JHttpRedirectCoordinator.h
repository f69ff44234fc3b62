#pragma once
// Fetches a URL: resolves its host, connects over TCP (and TLS for "https", with the
// certificate checked against the URL's host), sends a GET and reads the head. A 200
// completes with the response (its body reference is the connection); 301, 302, 303
// and 307 are followed, at most three times; anything else fails.
//
// Failures (eHTTPError 4004): "Bad URL", "Maximum number of redirects exceeded",
// "Malformed HTTP redirect", "HTTP request failed: <code> <reason>", "No TLS connector
// for https"; resolution, connect and stage failures with their own codes.

#include <memory>

#include "sockets/JHttp/JHttpCoordinatorBase.h"
#include "sockets/JScheduler/JDnsResolveHelper.h"

namespace sockets::jinet {

class IHttpRedirectListener;
class JInetConfig;

class JHttpRedirectCoordinator final : public jhttp::JHttpCoordinatorBase, public jscheduler::JDnsResolveHelper
{
public:
    static constexpr uint16 kMaxRedirects = 3;

    ~JHttpRedirectCoordinator() override;

    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setUrl(const QvString& url) { _url = url; }
    // Not owned; may be null.
    void setRedirectListener(IHttpRedirectListener* listener) { _redirectListener = listener; }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    void cancel() override;
    void fail(const QvResult& result) override;
    void handleTimeout() override;
    void onSuccess() override;
    void onTimeout() override;

    void onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6) override;
    void onQueryFailed(const QvResult& result) override;

private:
    void _navigate(const QvString& url);
    QvResult _addConnectStages(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6);
    void _cancelResolution();
    void _followRedirect();

    std::shared_ptr<JInetConfig> _config;
    QvString _url;
    // The URL of the hop under way: a relative "Location" is resolved against it.
    QvString _hopUrl;
    QvString _host;
    QvString _scheme;
    uint16 _port = 0;
    uint16 _redirectCount = 0;
    IHttpRedirectListener* _redirectListener = nullptr;
    jscheduler::IScheduler* _scheduler = nullptr;
};

} // namespace sockets::jinet
