#pragma once
// Keeps OpenSSL's per-thread error queue as the caller left it.
//
// The runtime turns every entry of the queue into a line of its next failed
// OpenSSL result, so a stand-in that calls OpenSSL on its behalf must not leave
// entries of its own behind: the mark is set on construction and everything
// queued after it is dropped on destruction. Entries queued before stay.

#include <openssl/err.h>

namespace platform::openssl {

class OpensslErrorQueueMark {
public:
    OpensslErrorQueueMark() { ERR_set_mark(); }
    ~OpensslErrorQueueMark() { ERR_pop_to_mark(); }

    OpensslErrorQueueMark(const OpensslErrorQueueMark&) = delete;
    OpensslErrorQueueMark& operator=(const OpensslErrorQueueMark&) = delete;
};

}  // namespace platform::openssl
