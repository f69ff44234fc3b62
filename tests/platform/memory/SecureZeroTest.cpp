/*
 * Checks that secureZero clears all sizeof bytes of a buffer and accepts a null pointer with a
 * nonzero size.
 */
#include "platform/memory/SecureZero.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SecureZeroTest, ZeroesEveryByteAndToleratesNull)
{
    char secret[] = "correct horse battery staple";
    platform::memory::secureZero(secret, sizeof secret);
    const char zeros[sizeof secret] = {};
    EXPECT_EQ(std::memcmp(secret, zeros, sizeof secret), 0);
    platform::memory::secureZero(nullptr, 10);
}

} // namespace
