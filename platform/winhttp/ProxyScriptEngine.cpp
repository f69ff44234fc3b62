#include "platform/winhttp/ProxyScriptEngine.h"

#include <duktape.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/winhttp/DuktapeBytecode.h"
#include "platform/winhttp/ProxyScriptFunctions.h"
#include "platform/winhttp/SandboxBudget.h"
#include "platform/winhttp/WinHttpErrors.h"

namespace platform::winhttp {

namespace {

using Clock = std::chrono::steady_clock;

// Every block carries its size in front, so that a reallocation or a release
// gives back exactly what it took (and to where it came from).
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

SandboxBudget& budgetOf(void* data)
{
    return static_cast<SandboxHeapData*>(data)->budget;
}

SandboxBlockPool& poolOf(void* data)
{
    return static_cast<SandboxHeapData*>(data)->blocks;
}

bool pooled(std::size_t size)
{
    return kBlockHeader + size <= SandboxBlockPool::kMaxBlockBytes;
}

// A block of kBlockHeader + size bytes: small ones from the heap's pool, the
// others from the general allocator.
unsigned char* takeBlock(void* data, std::size_t size)
{
    return static_cast<unsigned char*>(pooled(size) ? poolOf(data).allocate(kBlockHeader + size)
                                                    : std::malloc(kBlockHeader + size));
}

void giveBackBlock(void* data, unsigned char* block, std::size_t size)
{
    if (pooled(size)) {
        poolOf(data).release(block, kBlockHeader + size);
    } else {
        std::free(block);
    }
}

std::size_t sizeOfBlock(const unsigned char* block)
{
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return size;
}

void* sandboxAllocate(void* data, duk_size_t size)
{
    auto& budget = budgetOf(data);
    if (size == 0) return nullptr;
    if (size > budget.memoryLimit - budget.memoryUsed || budget.memoryUsed > budget.memoryLimit) {
        budget.memoryExceeded = true;
        return nullptr;
    }
    unsigned char* block = takeBlock(data, size);
    if (block == nullptr) {
        budget.memoryExceeded = true;  // the worker's address-space limit
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    budget.memoryUsed += size;
    return block + kBlockHeader;
}

void sandboxFree(void* data, void* pointer)
{
    if (pointer == nullptr) return;
    auto* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    const std::size_t size = sizeOfBlock(block);
    budgetOf(data).memoryUsed -= size;
    giveBackBlock(data, block, size);
}

void* sandboxReallocate(void* data, void* pointer, duk_size_t size)
{
    if (pointer == nullptr) return sandboxAllocate(data, size);
    if (size == 0) {
        sandboxFree(data, pointer);
        return nullptr;
    }
    auto& budget = budgetOf(data);
    auto* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    const std::size_t oldSize = sizeOfBlock(block);
    if (size > oldSize && size - oldSize > budget.memoryLimit - budget.memoryUsed) {
        budget.memoryExceeded = true;
        return nullptr;
    }
    unsigned char* grown = nullptr;
    if (!pooled(oldSize) && !pooled(size)) {
        grown = static_cast<unsigned char*>(std::realloc(block, kBlockHeader + size));
    } else if (pooled(oldSize) && pooled(size) &&
               SandboxBlockPool::sameClass(kBlockHeader + oldSize, kBlockHeader + size)) {
        grown = block;
    } else {
        grown = takeBlock(data, size);
        if (grown != nullptr) {
            std::memcpy(grown + kBlockHeader, block + kBlockHeader, oldSize < size ? oldSize : size);
            giveBackBlock(data, block, oldSize);
        }
    }
    if (grown == nullptr) {
        budget.memoryExceeded = true;
        return nullptr;
    }
    std::memcpy(grown, &size, sizeof size);
    budget.memoryUsed = budget.memoryUsed - oldSize + size;
    return grown + kBlockHeader;
}

// Only errors outside a protected call are fatal, and every use of the heap
// below runs inside one: reaching this is a defect of ours.
void sandboxFatal(void*, const char* message)
{
    (void)message;
    std::abort();
}

struct HeapDestroyer
{
    void operator()(duk_context* context) const { duk_destroy_heap(context); }
};
using SandboxHeap = std::unique_ptr<duk_context, HeapDestroyer>;

struct Evaluation
{
    std::string_view script;
    std::string_view url;
    std::string_view host;
    ProxyScriptCompileCache* compiled;
};

duk_ret_t pushBytecodeOfTop(duk_context* context, void*)
{
    pushBytecodeOf(context);
    return 1;
}

// Keeps the bytecode of the script's function at the top of the stack for the
// next evaluation of the same text. The bytecode lives outside the heap, so
// making it does not count against the script's memory cap, and failing to
// make it fails nothing.
void keepBytecode(duk_context* context, const Evaluation& evaluation)
{
    SandboxBudget& budget = sandboxHeapDataOf(context).budget;
    const std::size_t memoryLimit = budget.memoryLimit;
    const bool memoryExceeded = budget.memoryExceeded;
    budget.memoryLimit = std::numeric_limits<std::size_t>::max();
    const duk_int_t status = duk_safe_call(context, pushBytecodeOfTop, nullptr, 0, 1);
    budget.memoryLimit = memoryLimit;
    budget.memoryExceeded = memoryExceeded;
    if (status == DUK_EXEC_SUCCESS) {
        duk_size_t size = 0;
        const auto* bytes = static_cast<const char*>(duk_get_buffer(context, -1, &size));
        evaluation.compiled->keep(evaluation.script, memoryLimit, {bytes, size});
    }
    duk_pop(context);
}

// Pushes the script's top-level function: loaded from the bytecode kept of the
// same text, or compiled (and its bytecode kept).
void pushScriptFunction(duk_context* context, const Evaluation& evaluation)
{
    const std::size_t memoryLimit = sandboxHeapDataOf(context).budget.memoryLimit;
    if (const std::string* bytecode = evaluation.compiled->find(evaluation.script, memoryLimit)) {
        pushFunctionFromBytecode(context, *bytecode);
        return;
    }
    duk_push_lstring(context, evaluation.script.data(), evaluation.script.size());
    duk_push_string(context, "proxy.pac");
    duk_compile(context, 0);
    if (evaluation.script.size() <= ProxyScriptCompileCache::kMaxScriptBytes) keepBytecode(context, evaluation);
}

// Inside the protected call: leaves FindProxyForURL's answer on the stack.
duk_ret_t evaluateInHeap(duk_context* context, void* data)
{
    const auto& evaluation = *static_cast<const Evaluation*>(data);
    duk_push_global_object(context);
    duk_del_prop_string(context, -1, "Duktape");  // gc, thread and internal access of the engine
    duk_pop(context);
    installProxyScriptFunctions(context);

    pushScriptFunction(context, evaluation);
    duk_call(context, 0);
    duk_pop(context);

    if (!duk_get_global_string(context, "FindProxyForURL") || !duk_is_function(context, -1)) {
        duk_error(context, DUK_ERR_REFERENCE_ERROR, "FindProxyForURL is not a function");
    }
    duk_push_lstring(context, evaluation.url.data(), evaluation.url.size());
    duk_push_lstring(context, evaluation.host.data(), evaluation.host.size());
    duk_call(context, 2);
    if (!duk_is_string(context, -1)) duk_error(context, DUK_ERR_TYPE_ERROR, "FindProxyForURL did not answer a text");
    return 1;
}

}  // namespace

std::uint32_t runProxyScriptInEngine(std::string_view script, std::string_view url, std::string_view host,
                                     const ProxyScriptLimits& limits, ProxyScriptHost& machine,
                                     ProxyScriptCompileCache& compiled, std::string& answer, std::string& failure)
{
    answer.clear();
    failure.clear();
    SandboxHeapData heapData;
    heapData.machine = &machine;
    SandboxBudget& budget = heapData.budget;
    budget.memoryLimit = limits.memoryBytes;
    SandboxHeap heap(duk_create_heap(sandboxAllocate, sandboxReallocate, sandboxFree, &heapData, sandboxFatal));
    if (!heap) {
        failure = "memory limit exceeded";
        return kErrorWinHttpBadAutoProxyScript;
    }

    budget.deadline = Clock::now() + limits.runTime;
    Evaluation evaluation{script, url, host, &compiled};
    const duk_int_t status = duk_safe_call(heap.get(), evaluateInHeap, &evaluation, 0, 1);
    // A script may catch the engine's error and carry on: the limits decide.
    if (budget.timeExceeded) {
        failure = "time limit exceeded";
        return kErrorWinHttpBadAutoProxyScript;
    }
    if (budget.memoryExceeded) {
        failure = "memory limit exceeded";
        return kErrorWinHttpBadAutoProxyScript;
    }
    if (status != DUK_EXEC_SUCCESS) {
        failure = duk_safe_to_string(heap.get(), -1);
        return kErrorWinHttpBadAutoProxyScript;
    }
    duk_size_t length = 0;
    const char* text = duk_get_lstring(heap.get(), -1, &length);
    answer.assign(text, length);
    return 0;
}

SandboxHeapData& sandboxHeapDataOf(duk_context* context)
{
    duk_memory_functions functions{};
    duk_get_memory_functions(context, &functions);
    return *static_cast<SandboxHeapData*>(functions.udata);
}

}  // namespace platform::winhttp

extern "C" int qv_duktape_exec_timeout_check(void* data)
{
    return data != nullptr && static_cast<platform::winhttp::SandboxHeapData*>(data)->budget.outOfTime() ? 1 : 0;
}
