#pragma once
// The gateway an agent tests against, with the time budget of its test.

#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

struct AgentGateway
{
    uint32 budgetMs = 0;
    QvString serverType;
    QvString ipv4Address;
    QvString dnsName;
    std::vector<uint32> ports;
};
