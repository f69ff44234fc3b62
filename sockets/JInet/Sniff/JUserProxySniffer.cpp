/*
 * Turns the proxy the user typed into a discovery task. The creator makes a sniffer that holds its
 * own copy of the proxy; when the sniffer runs, it reports that proxy once to its resolver, tagged
 * with the User detector and a fixed score.
 */
#include "sockets/JInet/Sniff/JUserProxySniffer.h"

#include <new>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/IDirectSnifferListener.h"
#include "sockets/JInet/Sniff/JDirectProxySniffer.h"
#include "sockets/JInet/Values/FidelityScore.h"

namespace sockets::jinet {
namespace {

constexpr uint32 kHttpScore = 100;
constexpr uint32 kSocksScore = 95;

class JUserProxySniffer final : public JDirectProxySniffer
{
public:
    explicit JUserProxySniffer(const JProxyEndpoint& proxy) : _proxy(proxy) {}

protected:
    void handleSniff() override
    {
        IDirectSnifferListener* resolver = getResolver();
        if (resolver == nullptr) return;
        // Any type other than SOCKS gets the HTTP score.
        const uint32 score = _proxy.type == eProxySocks ? kSocksScore : kHttpScore;
        // FidelityScore(score) counts one hit, so the totals are 101 for HTTP and 96 for SOCKS.
        resolver->resolve(_proxy, FidelityScore(score), JDetectorsHistory(JDetectorsHistory::kUser, 0));
    }

private:
    JProxyEndpoint _proxy;
};

} // namespace

int32 JUserProxySnifferCreator::createTask(const std::shared_ptr<IDirectSnifferListener>& directListener,
                                           const std::shared_ptr<IScriptSnifferListener>&,
                                           std::shared_ptr<jscheduler::JParallelTaskBase>& task)
{
    std::shared_ptr<JProxySnifferBase> sniffer;
    const int32 code = createSniffer(sniffer);
    // On failure task is left unchanged and the error code is returned.
    if (code != QvError::eNoError) return code;
    sniffer->setDirectListener(directListener);
    task = sniffer;
    return QvError::eNoError;
}

int32 JUserProxySnifferCreator::createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer)
{
    try {
        sniffer = std::make_shared<JUserProxySniffer>(_proxy);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace sockets::jinet
