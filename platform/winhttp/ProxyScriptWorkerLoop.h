#pragma once
// The inside of the proxy script sandbox worker (the program
// morvane-pac-worker): reads evaluations from its channel to the caller, one
// at a time, runs each in a fresh engine heap (ProxyScriptEngine.h) and writes
// back the result; the script's name lookups go to the caller over the same
// channel (ProxyScriptWire.h gives the exchange).
//
// Before each script the worker limits itself: its CPU time to what it used so
// far plus the script's run time and a second (past it the kernel ends the
// worker), and its address space to what it holds plus twice the script's
// memory cap and a margin. Builds with AddressSanitizer or ThreadSanitizer
// leave out the address-space limit only (their shadow memory needs terabytes
// of address space); the engine's own heap cap still holds there.
//
// The channel's frames are bounded (ProxyScriptWire.h); a frame that breaks the
// exchange ends the worker, as does the end of the channel.

namespace platform::winhttp {

// Runs the worker over the channel on descriptor channelFd until the caller
// closes it; answers the program's exit code (0 at a clean end of the channel).
int runProxyScriptWorker(int channelFd);

}  // namespace platform::winhttp
