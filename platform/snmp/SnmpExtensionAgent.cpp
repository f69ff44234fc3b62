/*
 * Serves the agent entry points from one shared snapshot. snmpExtensionInit reads the TCP rows
 * from the injected source when one is set, or else from the kernel table, builds a
 * TcpConnectionMib and publishes it under a mutex. snmpExtensionQuery copies the shared_ptr under
 * that lock and answers without holding it, so a later init swaps the snapshot without disturbing
 * a query already running on the old one.
 */
#include "platform/snmp/SnmpExtensionAgent.h"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/net/InjectedFunction.h"
#include "platform/snmp/TcpConnectionMib.h"

namespace platform::snmp {

namespace {

net::InjectedFunction<TcpConnectionSource>& injectedSource()
{
    // Function-local static, so it is built on first use, whatever the order of static
    // initialization.
    static net::InjectedFunction<TcpConnectionSource> source;
    return source;
}

// The snapshot that the queries serve.
struct AgentState
{
    std::mutex lock;
    std::shared_ptr<const TcpConnectionMib> mib;
};

AgentState& agentState()
{
    static AgentState state;
    return state;
}

}  // namespace

bool snmpExtensionInit(std::uint32_t, TrapEventHandle& trapEvent, ObjectIdentifier& supportedView)
{
    trapEvent = 0;
    supportedView.clear();
    // Copied out of the holder, so the read below uses one fixed source.
    const TcpConnectionSource source = injectedSource().get();
    std::vector<net::TcpConnectionRow> rows;
    if (!(source ? source(rows) : net::TcpConnectionTable::read(rows))) return false;
    // Built before the lock is taken, so the sorting happens outside it; a failed read returns
    // early and leaves the previous snapshot in place.
    auto mib = std::make_shared<const TcpConnectionMib>(rows);
    {
        std::lock_guard guard(agentState().lock);
        agentState().mib = std::move(mib);
    }
    supportedView = tcpConnectionTableOid();
    return true;
}

bool snmpExtensionQuery(std::uint8_t requestType, SnmpVarBindList& variables, std::int32_t& errorStatus,
                        std::int32_t& errorIndex)
{
    errorStatus = kSnmpErrorNoError;
    errorIndex = 0;
    std::shared_ptr<const TcpConnectionMib> mib;
    {
        std::lock_guard guard(agentState().lock);
        mib = agentState().mib;
    }
    // Before any successful init there is no snapshot, and this gives GenErr.
    if (!mib || (requestType != kSnmpRequestGet && requestType != kSnmpRequestGetNext)) {
        errorStatus = kSnmpErrorGenErr;
        return false;
    }
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const std::optional<SnmpVarBind> answer =
            requestType == kSnmpRequestGet ? mib->get(variables[i].name) : mib->next(variables[i].name);
        if (!answer) {
            errorStatus = kSnmpErrorNoSuchName;
            // 1-based: a failure on the third variable (i == 2) reports 3, and variables 0 and 1
            // have already been overwritten.
            errorIndex = static_cast<std::int32_t>(i + 1);
            return false;
        }
        // The answer replaces both name and value, so a GetNext walk can pass this list straight
        // back for the next step.
        variables[i] = *answer;
    }
    return true;
}

SnmpMemory snmpUtilMemAlloc(std::size_t bytes)
{
    if (bytes == 0) return nullptr;
    // make_unique of an array value-initializes it, which is what makes the memory zeroed.
    return std::make_unique<std::uint8_t[]>(bytes);
}

void snmpUtilVarBindFree(SnmpVarBind& variable)
{
    variable = SnmpVarBind{};
}

TcpConnectionSource setTcpConnectionSourceForTesting(TcpConnectionSource source)
{
    return injectedSource().exchange(std::move(source));
}

}  // namespace platform::snmp
