#pragma once
// The proxy script worker program of this build, which every test program's
// evaluations use (set before main).

namespace qvtest {

const char* builtProxyScriptWorker();

}  // namespace qvtest
