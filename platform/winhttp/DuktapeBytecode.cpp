#include "platform/winhttp/DuktapeBytecode.h"

#include <duktape.h>

namespace platform::winhttp {

std::string_view pushBytecodeOf(duk_context* context)
{
    duk_dup_top(context);
    duk_dump_function(context);
    duk_size_t size = 0;
    const auto* bytes = static_cast<const char*>(duk_get_buffer(context, -1, &size));
    return {bytes, size};
}

void pushFunctionFromBytecode(duk_context* context, std::string_view bytecode)
{
    // The loader only reads the buffer: an external one spares copying it into the heap.
    duk_push_external_buffer(context);
    duk_config_buffer(context, -1, const_cast<char*>(bytecode.data()), bytecode.size());
    duk_load_function(context);
}

}  // namespace platform::winhttp
