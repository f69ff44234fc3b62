#include "runtime/Shared/Container/ISerializable.h"

#include <cstring>

int32 qvCompareTypeNames(const char* left, const char* right)
{
    // strcmp compares as unsigned char, which is the byte order asked for.
    const int order = std::strcmp(left, right);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}
