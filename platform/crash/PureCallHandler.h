#pragma once
// The handler for a call of a pure virtual function (the C run time's purecall
// handler). The C++ run time calls __cxa_pure_virtual for such a call; this file
// defines it, so a program linking this file reaches the installed handler
// instead of the C++ run time's message.

namespace platform::crash {

using PureCallHandler = void (*)();

// Installs the handler and answers the previous one (null at first). A handler is
// not expected to return; when it does, or when none is installed, the call ends
// as the C++ run time ends it: "pure virtual method called" on stderr, then
// std::terminate().
PureCallHandler setPureCallHandler(PureCallHandler handler);

} // namespace platform::crash
