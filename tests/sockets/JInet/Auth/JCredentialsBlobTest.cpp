/*
 * Tests the byte layout of the credentials blob and how reading handles damaged input. Each record
 * is written as six UTF-8 fields, each ended by a zero byte, and a record with no binding is
 * written with the word quiet, which is read back as an empty binding. Reading keeps only complete
 * records, up to the first incomplete or empty one, and every text read back must be secure.
 */
#include "sockets/JInet/Auth/JCredentialsBlob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::credblobtest {
namespace {

using namespace std::string_literals;

// Each record as "<family>|<second>|<user>|<password>|<domain>|<binding>".
std::vector<std::string> readAll(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const JCredentialsRecord& record :
         JCredentialsBlob::read(reinterpret_cast<const uint8*>(bytes.data()), static_cast<uint32>(bytes.size()))) {
        lines.push_back(qvtest::utf8(record.key.scheme) + "|" + qvtest::utf8(record.key.second) + "|" +
                        qvtest::utf8(record.user) + "|" + qvtest::utf8(record.password) + "|" +
                        qvtest::utf8(record.domain) + "|" + qvtest::utf8(record.boundTarget));
        // User, password and domain read back from the blob must be secure texts.
        EXPECT_TRUE(record.user.isSecure() && record.password.isSecure() && record.domain.isSecure());
    }
    return lines;
}

TEST(JCredentialsBlob, WrittenRecordsAreSixZeroEndedUtf8FieldsAndReadBack)
{
    JCredentialsRecord bound;
    bound.key = JCredentialsKey{u"Basic", u"R\u00e9alm"};
    bound.user = u"J\u00f6rg";
    bound.password = u"p\u2713";
    bound.domain = u"CORP";
    bound.boundTarget = u"proxy : 3128";
    JCredentialsRecord unbound;
    unbound.key = JCredentialsKey{u"NTLM", u"proxy : 3128"};
    unbound.user = u"bob";

    QvMemStore blob;
    ASSERT_TRUE(JCredentialsBlob::append(blob, bound).succeeded());
    ASSERT_TRUE(JCredentialsBlob::append(blob, unbound).succeeded());
    const std::string bytes(reinterpret_cast<const char*>(blob.getData()), blob.getSize());

    // The literal is split after the escape \xa9 because a hex escape takes every hex digit after
    // it, and without the split the next letter a would be read as part of the escape.
    EXPECT_EQ("Basic\0R\xc3\xa9"
              "alm\0J\xc3\xb6rg\0p\xe2\x9c\x93\0CORP\0proxy : 3128\0NTLM\0proxy : 3128\0bob\0\0\0quiet\0"s,
              bytes);
    EXPECT_EQ((std::vector<std::string>{"Basic|R\xc3\xa9" "alm|J\xc3\xb6rg|p\xe2\x9c\x93|CORP|proxy : 3128",
                                        "NTLM|proxy : 3128|bob|||"}),
              readAll(bytes));
}

TEST(JCredentialsBlob, ReadingStopsAtTheFirstIncompleteOrEmptyRecord)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> records;
    };
    const std::string one = "Basic\0R\0u\0p\0d\0quiet\0"s;
    const Case cases[] = {
        {"empty", "", {}},
        {"one record", one, {"Basic|R|u|p|d|"}},
        {"last field without its zero byte", one.substr(0, one.size() - 1), {"Basic|R|u|p|d|"}},
        {"a record cut after three fields", one + "NTLM\0x\0u\0"s, {"Basic|R|u|p|d|"}},
        {"an empty first field ends the records", "\0"s + one, {}},
        {"an empty first field after a record", one + "\0"s + one, {"Basic|R|u|p|d|"}},
        {"a binding other than quiet", "Basic\0R\0u\0p\0d\0t : 1\0"s, {"Basic|R|u|p|d|t : 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.records, readAll(c.bytes));
    }
}

} // namespace
} // namespace sockets::jinet::credblobtest
