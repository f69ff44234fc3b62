// Points the proxy script sandbox at the worker program of this build: a test
// program does not sit beside it as the wizard does.

#include "tests/support/pacworker/BuiltProxyScriptWorker.h"

#include "platform/winhttp/ProxyScriptSandbox.h"

namespace qvtest {

const char* builtProxyScriptWorker()
{
    return QV_TEST_PAC_WORKER;
}

}  // namespace qvtest

namespace {

[[maybe_unused]] const bool kWorkerPathSet = (platform::winhttp::setProxyScriptWorkerPath(QV_TEST_PAC_WORKER), true);

}  // namespace
