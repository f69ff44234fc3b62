/*
 * Answers the calling thread's id and serial number from its ThreadRecord, and names the thread
 * with a name cut at any embedded NUL and then at 15 bytes, never inside a UTF-8 character.
 */
#include "platform/thread/ThreadIdentity.h"

#include "platform/sync/ThreadRecord.h"

#include <algorithm>
#include <pthread.h>

namespace platform::thread {

namespace {
constexpr size_t kLongestThreadName = 15;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
} // namespace

uint32_t currentThreadId()
{
    return sync::ThreadRecord::current().id();
}

uint32_t currentThreadSerialNumber()
{
    return sync::ThreadRecord::current().serialNumber();
}

std::string setCurrentThreadName(std::string_view utf8Name)
{
    utf8Name = utf8Name.substr(0, utf8Name.find('\0'));
    size_t length = std::min(utf8Name.size(), kLongestThreadName);
    // When cut, back off over continuation bytes: 14 ASCII bytes then "é" (0xC3 0xA9) give length
    // 15 at 0xA9, then 14 at 0xC3, so the name keeps 14 bytes.
    if (length < utf8Name.size()) {
        while (length > 0 && isContinuationByte(utf8Name[length])) --length;
    }
    std::string name(utf8Name.substr(0, length));
    pthread_setname_np(pthread_self(), name.c_str());
    return name;
}

} // namespace platform::thread
