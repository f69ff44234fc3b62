#pragma once
// The numeric parameters of a library instance that switch discovery features.
// The host writes them while it sets a test up; the components read them
// afterwards without a lock.

#include <span>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IJInetParam
{
public:
    // Indexes of the parameter table.
    static constexpr int32 kWpadUsage = 0;          // 0, 1 or 2
    static constexpr int32 kWpadFreq = 1;           // 5 or more
    static constexpr int32 kForceMultProv = 2;      // 0 or 1: a new record provider for every request
    static constexpr int32 kDisablePacWinHttp = 3;  // 0 or 1: script processors are made disabled
    static constexpr int32 kDisablePacParsing = 4;  // 0 or 1: script parsers are made disabled
    static constexpr int32 kAllowPacParsing = 5;    // 0 or 1
    static constexpr int32 kAllowPort443 = 6;       // 0 or 1
    static constexpr int32 kUseHttp10 = 7;          // 0 or 1
    static constexpr int32 kParameterCount = 8;

    virtual ~IJInetParam() = default;

    // eNoError when the value is stored; eBadIndex (no log line) for an index
    // outside 0..7; eBadParameter, logged at level 0, for a value the parameter
    // does not accept, which leaves the stored value as it was.
    virtual int32 setParameter(int32 index, int32 value) = 0;
    // "Off" is 0, "On" is 1 (exact case), anything else must be a decimal
    // number; then as setParameter. A text that is none of these answers
    // eBadParameter and keeps the stored value.
    virtual int32 setParameterText(int32 index, const QvString& text) = 0;
    // The stored value; 0 for an index outside 0..7.
    virtual int32 getParameter(int32 index) const = 0;
    // The parameters' names in index order.
    virtual std::span<const QvChar* const> getParameterNames() const = 0;
};

} // namespace sockets::jinet
