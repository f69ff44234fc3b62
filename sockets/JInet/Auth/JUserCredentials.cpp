/*
 * Marks all three credential strings secure at construction, and copies them field by field in
 * assign.
 */
#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet {

JUserCredentials::JUserCredentials()
{
    _first.setSecure(true);
    _second.setSecure(true);
    _third.setSecure(true);
}

void JUserCredentials::assign(const JUserCredentials& other)
{
    _first = other._first;
    _second = other._second;
    _third = other._third;
}

} // namespace sockets::jinet
