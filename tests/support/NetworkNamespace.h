#pragma once
// Runs a piece of a test in a child process inside network and mount namespaces
// of its own, with its own sysfs on /sys and its own loopback up, so that the
// test may make links and routes with iproute2 without touching the machine's:
//
//   const qvtest::NamespaceRun run = qvtest::runInNetworkNamespace([](qvtest::NamespaceReport& report) {
//       if (!qvtest::runIp({"link", "add", "lan0", "type", "veth", "peer", "name", "peer0"}, report)) return 1;
//       report.line("...");
//       return 0;
//   });
//   if (!run.ran) GTEST_SKIP() << run.skipReason;
//   EXPECT_EQ(run.lines, ...);
//
// The child ends by itself: when the body returns (its answer is the exit code),
// when the test process goes, or after 60 seconds at most. Namespaces need root
// (CAP_SYS_ADMIN and CAP_NET_ADMIN); without, ran is false and skipReason says so.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace qvtest {

class NamespaceReport
{
public:
    explicit NamespaceReport(int descriptor) : _descriptor(descriptor) {}
    // One line for the test process (a line break inside is replaced by a space).
    void line(std::string text);

private:
    int _descriptor;
};

struct NamespaceRun
{
    bool ran = false;
    std::string skipReason;
    int exitCode = -1;              // the body's answer; -1 when the child did not exit normally
    std::vector<std::string> lines; // what the body reported, in order
};

NamespaceRun runInNetworkNamespace(const std::function<int(NamespaceReport& report)>& body);

// In the child: runs "ip" with the arguments (iproute2, no shell). True when it
// exited with 0; otherwise the command and its status are reported.
bool runIp(std::initializer_list<std::string> arguments, NamespaceReport& report);

}  // namespace qvtest
