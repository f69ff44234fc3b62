#pragma once
// "LinkSecBIO": an OpenSSL BIO whose reads and writes go to an I/O callback
// instead of a socket, so that a TLS connection is a transformation between
// byte buffers. One BIO is both the read and the write BIO of its SSL object.
//
// A read with no bytes left (or a write the callback cannot take now) sets
// the retry flags, which OpenSSL reports as want-read / want-write. A failing
// callback answers -1 without retry flags; OpenSSL then reports a syscall
// error, which callers treat as "need more bytes", so such failures are
// logged here.

#include <openssl/bio.h>

namespace linksec::stream::openssl {

class ILinkSecIOCallback;

inline constexpr int kLinkSecBioType = 0x0519;
// Control command that attaches the callback (pointer argument).
inline constexpr int kLinkSecBioAttachCallback = 150;

// The method, made once for the process.
const BIO_METHOD* linkSecBioMethod();

// Makes a LinkSecBIO over the callback and sets it as read and write BIO of
// the SSL object. 1 on success, 0 on failure (with an OpenSSL error queued).
int installLinkSecBio(SSL* ssl, ILinkSecIOCallback* callback);

} // namespace linksec::stream::openssl
