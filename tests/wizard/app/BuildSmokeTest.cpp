#include <gtest/gtest.h>

// Keeps the test run meaningful before the first library has tests of its own.
TEST(BuildSmokeTest, TestProgramsLink)
{
    SUCCEED();
}
