#include "platform/winhttp/ProxyScriptEngine.h"

#include <duktape.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>

#include "platform/winhttp/DuktapeBytecode.h"
#include "platform/winhttp/ProxyScriptFunctions.h"
#include "platform/winhttp/SandboxBudget.h"
#include "platform/winhttp/WinHttpErrors.h"

namespace platform::winhttp {

namespace {

using Clock = std::chrono::steady_clock;

SandboxBudget& budgetOf(void* data)
{
    return static_cast<SandboxHeapData*>(data)->budget;
}

SandboxHeapMemory& memoryOf(void* data)
{
    return static_cast<SandboxHeapData*>(data)->memory;
}

void countUsed(SandboxBudget& budget, std::size_t used)
{
    budget.memoryUsed = used;
    if (used > budget.memoryPeak) budget.memoryPeak = used;
}

void* sandboxAllocate(void* data, duk_size_t size)
{
    auto& budget = budgetOf(data);
    if (size == 0) return nullptr;
    if (size > budget.memoryLimit - budget.memoryUsed || budget.memoryUsed > budget.memoryLimit) {
        budget.memoryExceeded = true;
        return nullptr;
    }
    void* block = memoryOf(data).allocate(size);
    if (block == nullptr) {
        budget.memoryExceeded = true;  // the worker's address-space limit
        return nullptr;
    }
    countUsed(budget, budget.memoryUsed + size);
    return block;
}

void sandboxFree(void* data, void* pointer)
{
    if (pointer == nullptr) return;
    budgetOf(data).memoryUsed -= SandboxHeapMemory::sizeOf(pointer);
    memoryOf(data).release(pointer);
}

void* sandboxReallocate(void* data, void* pointer, duk_size_t size)
{
    if (pointer == nullptr) return sandboxAllocate(data, size);
    if (size == 0) {
        sandboxFree(data, pointer);
        return nullptr;
    }
    auto& budget = budgetOf(data);
    const std::size_t oldSize = SandboxHeapMemory::sizeOf(pointer);
    if (size > oldSize && size - oldSize > budget.memoryLimit - budget.memoryUsed) {
        budget.memoryExceeded = true;
        return nullptr;
    }
    void* grown = memoryOf(data).reallocate(pointer, size);
    if (grown == nullptr) {
        budget.memoryExceeded = true;
        return nullptr;
    }
    countUsed(budget, budget.memoryUsed - oldSize + size);
    return grown;
}

// Only errors outside a protected call are fatal, and every use of the heap
// below runs inside one: reaching this is a defect of ours.
void sandboxFatal(void*, const char* message)
{
    (void)message;
    std::abort();
}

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

// Runs the evaluation in heap (laid back in place) under budget, which it
// gives runTime from now.
std::uint32_t evaluateIn(duk_context* heap, SandboxBudget& budget, Evaluation evaluation,
                         std::chrono::milliseconds runTime, std::string& answer, std::string& failure)
{
    budget.deadline = Clock::now() + runTime;
    const duk_int_t status = duk_safe_call(heap, evaluateInHeap, &evaluation, 0, 1);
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
        failure = duk_safe_to_string(heap, -1);
        return kErrorWinHttpBadAutoProxyScript;
    }
    duk_size_t length = 0;
    const char* text = duk_get_lstring(heap, -1, &length);
    answer.assign(text, length);
    return 0;
}

// Inside the protected call: what every script finds in a fresh heap.
duk_ret_t setUpHeap(duk_context* context, void*)
{
    duk_push_global_object(context);
    duk_del_prop_string(context, -1, "Duktape");  // gc, thread and internal access of the engine
    duk_pop(context);
    installProxyScriptFunctions(context);
    return 0;
}

// A heap as every evaluation starts from: the engine's built-ins and the
// helpers, set up once per thread inside the arena of its memory and laid back
// in place from the image for each evaluation, so that nothing of one run is
// left for the next and none pays for making and freeing a heap. The heap's
// user data (its budget, memory and host) stays at one address, as the heap
// points to it.
class FreshHeap
{
public:
    static FreshHeap& ofThisThread()
    {
        thread_local FreshHeap heap;
        return heap;
    }

    // The heap laid back in place for a run under memoryCap asking machine;
    // nullptr when setting it up would have gone over memoryCap (as making it
    // under that cap would have failed).
    duk_context* start(std::size_t memoryCap, ProxyScriptHost& machine)
    {
        _data.memory.restore(_image);
        _data.budget = SandboxBudget{};
        _data.budget.memoryLimit = memoryCap;
        _data.budget.memoryUsed = _data.budget.memoryPeak = _setUpUsed;
        _data.machine = &machine;
        return memoryCap < _setUpPeak ? nullptr : _context;
    }

    SandboxBudget& budget() { return _data.budget; }

    // Gives back what the run took; call once its answer is read.
    void finish() { _data.memory.releaseAll(); }

private:
    FreshHeap()
    {
        _data.budget.memoryLimit = std::numeric_limits<std::size_t>::max();
        _context = duk_create_heap(sandboxAllocate, sandboxReallocate, sandboxFree, &_data, sandboxFatal);
        std::optional<SandboxHeapMemory::Image> image;
        if (_context != nullptr && duk_safe_call(_context, setUpHeap, nullptr, 0, 1) == DUK_EXEC_SUCCESS) {
            duk_pop(_context);
            image = _data.memory.image();
        }
        // Out of memory before any script ran, or a heap larger than the arena
        // (a defect of ours: it takes a small part of it).
        if (!image) std::abort();
        _image = std::move(*image);
        _setUpUsed = _data.budget.memoryUsed;
        _setUpPeak = _data.budget.memoryPeak;
        _data.memory.releaseAll();
    }

    SandboxHeapData _data;
    duk_context* _context = nullptr;
    SandboxHeapMemory::Image _image;
    std::size_t _setUpUsed = 0;
    std::size_t _setUpPeak = 0;
};

}  // namespace

void prepareProxyScriptEngine()
{
    FreshHeap::ofThisThread();
}

std::uint32_t runProxyScriptInEngine(std::string_view script, std::string_view url, std::string_view host,
                                     const ProxyScriptLimits& limits, ProxyScriptHost& machine,
                                     ProxyScriptCompileCache& compiled, std::string& answer, std::string& failure)
{
    answer.clear();
    failure.clear();
    FreshHeap& fresh = FreshHeap::ofThisThread();
    duk_context* const heap = fresh.start(limits.memoryBytes, machine);
    std::uint32_t error = kErrorWinHttpBadAutoProxyScript;
    if (heap == nullptr) {
        failure = "memory limit exceeded";
    } else {
        error = evaluateIn(heap, fresh.budget(), {script, url, host, &compiled}, limits.runTime, answer, failure);
    }
    fresh.finish();
    return error;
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

// Math.random: a generator per thread, seeded once from the system, as the
// heap itself is laid back in place for every evaluation.
extern "C" double qv_duktape_random_double(void*)
{
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}
