/*
 * An interface reporting a key's type (eSymmetric is the only one) and its length in bytes; keys
 * cannot be copied.
 */
#pragma once
// A key for the runtime's ciphers.

#include "runtime/Shared/Code/QvTypes.h"

class IKey
{
public:
    enum KeyType : uint32
    {
        eSymmetric = 0,
    };

    virtual ~IKey() = default;

    virtual KeyType type() const = 0;
    virtual uint32 sizeBytes() const = 0;

protected:
    IKey() = default;
    IKey(const IKey&) = delete;
    IKey& operator=(const IKey&) = delete;
};
