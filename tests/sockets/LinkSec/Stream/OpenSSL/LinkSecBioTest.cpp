/*
 * Drives the LinkSec BIO only through OpenSSL's generic calls, with a CIOCallback attached by a
 * control code. Each test builds its own callback and BIO, so no state passes between tests.
 */
#include "sockets/LinkSec/Stream/OpenSSL/LinkSecBio.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/LinkSec/Stream/OpenSSL/CIOCallback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace linksec::stream::openssl {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The callback's address goes in through the attach control, which must answer 1; the callback
// must outlive the returned BIO.
std::unique_ptr<BIO, BioFree> attachedBio(CIOCallback& callback)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(linkSecBioMethod()));
    EXPECT_EQ(BIO_ctrl(bio.get(), kLinkSecBioAttachCallback, 0, &callback), 1);
    return bio;
}

TEST(LinkSecBio, MethodAndControls)
{
    CIOCallback callback;
    auto bio = attachedBio(callback);
    EXPECT_EQ(BIO_method_type(bio.get()), 0x0519);
    EXPECT_STREQ(BIO_method_name(bio.get()), "LinkSecBIO");
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_RESET, 0, nullptr), 1);
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_FLUSH, 0, nullptr), 1);
    // The close flag starts at 0 and reads back whatever SET_CLOSE stored.
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_GET_CLOSE, 0, nullptr), 0);
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_SET_CLOSE, 1, nullptr), 1);
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_GET_CLOSE, 0, nullptr), 1);
    EXPECT_EQ(BIO_ctrl(bio.get(), BIO_CTRL_PENDING, 0, nullptr), -1);
}

TEST(LinkSecBio, ReadsAndWritesThroughTheCallback)
{
    CIOCallback callback;
    auto bio = attachedBio(callback);

    // No buffers attached: a failure, not a retry.
    char byte = 0;
    EXPECT_EQ(BIO_read(bio.get(), &byte, 1), -1);
    EXPECT_FALSE(BIO_should_retry(bio.get()));

    const std::string text = "abcdef";
    QvMemBlock input(text.data(), static_cast<uint32>(text.size()));
    QvMemReader reader(input);
    QvMemStore output;
    QvMemWriter writer(output);
    callback.setInput(&reader);
    callback.setOutput(&writer);

    // Six input bytes and a four-byte buffer: the first read returns 4 and leaves input, and the
    // second returns the last 2 and marks all input consumed.
    char buffer[4] = {};
    EXPECT_EQ(BIO_read(bio.get(), buffer, 4), 4);
    EXPECT_TRUE(callback.hasActivity());
    EXPECT_FALSE(callback.allInputConsumed());
    EXPECT_EQ(BIO_read(bio.get(), buffer, 4), 2);
    EXPECT_TRUE(callback.allInputConsumed());
    // Exhausted: want-read.
    EXPECT_EQ(BIO_read(bio.get(), buffer, 4), -1);
    EXPECT_TRUE(BIO_should_read(bio.get()));
    EXPECT_TRUE(BIO_should_retry(bio.get()));

    // Writes go to the writer in call order, so "xyz" then "12" gives "xyz12".
    EXPECT_EQ(BIO_write(bio.get(), "xyz", 3), 3);
    EXPECT_EQ(BIO_puts(bio.get(), "12"), 2);
    EXPECT_FALSE(BIO_should_retry(bio.get()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(output.getData()), output.getSize()), "xyz12");
    // Reader and writer were declared after bio and callback, so they are destroyed first;
    // detaching keeps the callback from pointing at them.
    callback.setInput(nullptr);
    callback.setOutput(nullptr);
}

} // namespace
} // namespace linksec::stream::openssl
