/*
 * Wraps a copy of one formatting run's va_list. Integers are read at the type the size prefix
 * names and are widened to 64 bits. Pointers and reals are read at the type the conversion gives.
 * Arguments must be read in directive order, because each read advances the copy.
 */
#pragma once
// The variable arguments of one formatting run, read by the size prefix of each
// directive so that callers pass the platform's own types.

#include <cstdarg>
#include <cstddef>

#include "runtime/Shared/Strings/QvPrintfOutput.h"

namespace QvPrintfEngine {

class PrintfArguments
{
public:
    // Working on a copy leaves the caller's list whole for another run; the destructor ends only
    // the copy.
    explicit PrintfArguments(va_list args) { va_copy(_args, args); }
    ~PrintfArguments() { va_end(_args); }
    PrintfArguments(const PrintfArguments&) = delete;
    PrintfArguments& operator=(const PrintfArguments&) = delete;

    int nextInt() { return va_arg(_args, int); }
    const void* nextPointer() { return va_arg(_args, const void*); }
    // Reads the argument as the pointer type the caller passed (a text pointer).
    template <typename Pointee>
    const Pointee* nextPointerTo() { return va_arg(_args, const Pointee*); }
    template <typename Real>
    Real nextReal() { return va_arg(_args, Real); }

    int64 nextSigned(SizePrefix size)
    {
        switch (size) {
        // Narrow types arrive promoted to int, so the value is read as int and then truncated. For
        // example, 200 passed for "%hhd" reads as -56 on a two's-complement target.
        case SizePrefix::hh: return static_cast<signed char>(va_arg(_args, int));
        case SizePrefix::h: return static_cast<short>(va_arg(_args, int));
        case SizePrefix::l: return va_arg(_args, long);
        case SizePrefix::ll:
        case SizePrefix::L:
        case SizePrefix::I64:
        case SizePrefix::j: return va_arg(_args, long long);
        case SizePrefix::I:
        case SizePrefix::z:
        case SizePrefix::t: return va_arg(_args, std::ptrdiff_t);
        // No prefix, I32 and w read a plain int; I, z and t read pointer-sized values.
        default: return va_arg(_args, int);
        }
    }

    uint64 nextUnsigned(SizePrefix size)
    {
        switch (size) {
        case SizePrefix::hh: return static_cast<unsigned char>(va_arg(_args, unsigned int));
        case SizePrefix::h: return static_cast<unsigned short>(va_arg(_args, unsigned int));
        case SizePrefix::l: return va_arg(_args, unsigned long);
        case SizePrefix::ll:
        case SizePrefix::L:
        case SizePrefix::I64:
        case SizePrefix::j: return va_arg(_args, unsigned long long);
        case SizePrefix::I:
        case SizePrefix::z:
        case SizePrefix::t: return va_arg(_args, std::size_t);
        default: return va_arg(_args, unsigned int);
        }
    }

private:
    va_list _args;
};

} // namespace QvPrintfEngine
