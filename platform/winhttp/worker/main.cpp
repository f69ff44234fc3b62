// morvane-pac-worker: the sandbox process that runs proxy auto-configuration
// scripts for its caller (ProxyScriptWorker.h), over the channel it inherits
// on descriptor 3.

#include "platform/winhttp/ProxyScriptWorkerLoop.h"

int main()
{
    return platform::winhttp::runProxyScriptWorker(3);
}
