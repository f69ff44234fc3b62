#pragma once
// Functions of the sandbox's engine carried as bytecode, so that a fresh heap
// loads them instead of compiling their text again. The engine does not check
// bytecode it loads: only bytecode this process dumped from its own compiler's
// output may be loaded, never bytes from outside.

#include <string_view>

struct duk_hthread;

namespace platform::winhttp {

// Pushes the bytecode of the function at the top of the stack (which stays) as
// a buffer and answers its bytes, valid until the buffer is popped. May throw a
// script error when the heap runs out of memory.
std::string_view pushBytecodeOf(duk_hthread* context);

// Pushes the function bytecode holds (from pushBytecodeOf, in this process).
void pushFunctionFromBytecode(duk_hthread* context, std::string_view bytecode);

}  // namespace platform::winhttp
