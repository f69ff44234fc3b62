/*
 * Parses a dump buffer in the CrashDumpFormat layout into a CrashDump. It checks the file header,
 * then walks the streams in order until the end marker, copying each known payload into the result
 * once its size has been checked against what remains. Every field is copied out through load, so
 * the buffer needs no particular alignment. Each failed check returns through fail, which sets the
 * optional reason and answers nullopt, and a stream of unknown type is skipped by its declared
 * size.
 */
#include "platform/crash/CrashDumpReader.h"

#include <cstring>

#include "platform/crash/CrashDumpFormat.h"

namespace platform::crash {
namespace {

// Answers nullopt so that each check can return it directly; the reason is copied only when the
// caller passed a string to receive it.
std::optional<CrashDump> fail(std::string* error, const char* reason)
{
    if (error != nullptr) *error = reason;
    return std::nullopt;
}

// Copies sizeof(T) bytes rather than casting the pointer, so a field at any offset is read without
// alignment trouble; the caller must already have checked that that many bytes remain.
template <typename T>
T load(const uint8_t* data)
{
    T value;
    ::memcpy(&value, data, sizeof value);
    return value;
}

// All kExceptionMaximumParameters slots are copied, including those past parameterCount; the
// writer leaves those slots zero.
ExceptionRecord toRecord(const dump::DumpException& stored)
{
    ExceptionRecord record;
    record.code = stored.code;
    record.flags = stored.flags;
    record.address = static_cast<uintptr_t>(stored.address);
    record.parameterCount = stored.parameterCount;
    for (uint32_t index = 0; index < kExceptionMaximumParameters; ++index) {
        record.parameters[index] = static_cast<uintptr_t>(stored.parameters[index]);
    }
    return record;
}

ThreadContext toContext(const dump::DumpContext& stored)
{
    // The indices follow the DumpContext order the writer uses; changing one side alone would swap
    // registers.
    const uint64_t* r = stored.registers;
    ThreadContext context;
    context.rax = r[0];
    context.rbx = r[1];
    context.rcx = r[2];
    context.rdx = r[3];
    context.rsi = r[4];
    context.rdi = r[5];
    context.rbp = r[6];
    context.rsp = r[7];
    context.r8 = r[8];
    context.r9 = r[9];
    context.r10 = r[10];
    context.r11 = r[11];
    context.r12 = r[12];
    context.r13 = r[13];
    context.r14 = r[14];
    context.r15 = r[15];
    context.rip = r[16];
    context.eflags = r[17];
    context.trapNumber = r[18];
    context.errorCode = r[19];
    context.faultAddress = r[20];
    return context;
}

} // namespace

std::optional<CrashDump> readCrashDump(const uint8_t* data, size_t size, std::string* error)
{
    // Example: a 31-byte buffer fails here, because a FileHeader is 32 bytes.
    if (data == nullptr || size < sizeof(dump::FileHeader)) return fail(error, "too short for a header");
    const auto header = load<dump::FileHeader>(data);
    if (::memcmp(header.magic, dump::kMagic, sizeof header.magic) != 0) return fail(error, "bad magic");
    if (header.version != dump::kVersion) return fail(error, "unknown version");
    if (header.architecture != dump::kArchitectureX8664) return fail(error, "unknown architecture");

    CrashDump result;
    result.processId = header.processId;
    result.threadId = header.threadId;
    result.timeUnixMs = header.timeUnixMs;
    bool haveStack = false;

    // offset never passes size: it starts at 32, no more than size, and grows only by a header
    // already known to fit and a payload checked against the remainder, so size - offset cannot
    // wrap.
    size_t offset = sizeof header;
    while (true) {
        if (size - offset < sizeof(dump::StreamHeader)) return fail(error, "missing end marker");
        const auto stream = load<dump::StreamHeader>(data + offset);
        offset += sizeof stream;
        // Compared against the remainder rather than as offset + stream.size, so a huge 64-bit
        // size such as 0xFFFFFFFFFFFFFFFF is rejected instead of wrapping around.
        if (stream.size > size - offset) return fail(error, "stream runs past the end");
        const uint8_t* payload = data + offset;
        const size_t payloadSize = static_cast<size_t>(stream.size);
        // Advanced before the switch, so every case, including skipped types, leaves offset at the
        // next stream header.
        offset += payloadSize;

        switch (stream.type) {
        // Any payload of the end stream is ignored, and bytes after it are never examined.
        case dump::kStreamEnd:
            return result;
        case dump::kStreamException: {
            if (payloadSize != sizeof(dump::DumpException)) return fail(error, "malformed exception stream");
            // The optional is still empty here unless an earlier exception stream set it.
            if (result.exception) return fail(error, "repeated exception stream");
            const auto stored = load<dump::DumpException>(payload);
            // Counts above 15 are rejected even though toRecord copies a fixed 15 slots either
            // way.
            if (stored.parameterCount > kExceptionMaximumParameters) return fail(error, "too many parameters");
            result.exception = toRecord(stored);
            break;
        }
        case dump::kStreamContext:
            if (payloadSize != sizeof(dump::DumpContext)) return fail(error, "malformed context stream");
            if (result.context) return fail(error, "repeated context stream");
            result.context = toContext(load<dump::DumpContext>(payload));
            break;
        case dump::kStreamStack:
            // At least the 8-byte start address is required; an 8-byte payload gives an empty
            // stack.
            if (payloadSize < sizeof(uint64_t)) return fail(error, "malformed stack stream");
            // A separate flag is needed because an empty stack vector cannot show whether a stack
            // stream was already seen.
            if (haveStack) return fail(error, "repeated stack stream");
            haveStack = true;
            result.stackAddress = load<uint64_t>(payload);
            result.stack.assign(payload + sizeof(uint64_t), payload + payloadSize);
            break;
        case dump::kStreamModule: {
            if (payloadSize < sizeof(dump::DumpModule)) return fail(error, "malformed module stream");
            const auto stored = load<dump::DumpModule>(payload);
            CrashDumpModule module;
            module.base = stored.base;
            module.size = stored.size;
            // Modules may repeat, and the path is taken as raw bytes of the remaining payload,
            // possibly empty.
            module.path.assign(reinterpret_cast<const char*>(payload + sizeof stored), payloadSize - sizeof stored);
            result.modules.push_back(std::move(module));
            break;
        }
        default:
            break; // a stream of a later version
        }
    }
}

} // namespace platform::crash
