#pragma once
// The level between the narrow string base and each kind: the assignment and
// append operators answer the kind itself, so they chain on a QvAsciiString or
// a QvUTF8String. It adds no members.

#include "runtime/Shared/Strings/QvNarrowStringBase.h"

template <typename Kind>
class QvNarrowStringTemplate : public QvNarrowStringBase
{
public:
    Kind& operator=(const char* text)
    {
        QvNarrowStringBase::operator=(text);
        return _self();
    }
    Kind& operator=(const QvNarrowStringBase& other)
    {
        QvNarrowStringBase::operator=(other);
        return _self();
    }
    Kind& operator+=(const QvNarrowStringBase& other)
    {
        QvNarrowStringBase::operator+=(other);
        return _self();
    }
    Kind& operator+=(const char* text)
    {
        QvNarrowStringBase::operator+=(text);
        return _self();
    }

protected:
    QvNarrowStringTemplate() = default;

private:
    Kind& _self() { return static_cast<Kind&>(*this); }
};
