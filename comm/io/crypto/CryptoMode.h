#pragma once
// The role of a crypto layer and its variant; both defined modes have variant 0.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::crypto {

struct CryptoMode
{
    static constexpr uint32 kClientRole = 0;
    static constexpr uint32 kServerRole = 1;

    uint32 role = kClientRole;
    uint32 variant = 0;

    bool isServer() const { return role == kServerRole; }
    bool operator==(const CryptoMode&) const = default;
};

inline constexpr CryptoMode kClientMode{CryptoMode::kClientRole, 0};
inline constexpr CryptoMode kServerMode{CryptoMode::kServerRole, 0};

} // namespace comm::io::crypto
