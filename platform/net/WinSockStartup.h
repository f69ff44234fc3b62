#pragma once
// WSAStartup/WSACleanup. Linux sockets need no start-up, so the pair only keeps
// WinSock's reference count: every successful wsaStartup needs one wsaCleanup.
// The socket calls do not check the count (WinSock would answer WSANOTINITIALISED).

#include <cstdint>

namespace platform::net {

// Counts one start-up. version is the WinSock MAKEWORD(major, minor) value (low byte
// major); a major version 0 answers WSAVERNOTSUPPORTED (10092) and counts nothing.
// Answers 0 on success; like WSAStartup it returns the code and does not touch the
// last error.
int wsaStartup(std::uint16_t version);

// Undoes one start-up: 0, or kSocketError with WSANOTINITIALISED (10093) as the last
// error when no start-up is outstanding.
int wsaCleanup();

}  // namespace platform::net
