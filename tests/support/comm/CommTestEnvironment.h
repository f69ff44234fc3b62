#pragma once
// The process-wide providers of a comm test program (the queues provider that
// thread services need): registered once per program with
// testing::AddGlobalTestEnvironment, opened before the first test and closed
// after the last.

#include <gtest/gtest.h>

namespace qvtest {

class CommTestEnvironment final : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

// The same for a program without GoogleTest (a fuzz target): opened once, on
// the first call; closed at exit.
void openCommProvidersOnce();

} // namespace qvtest
