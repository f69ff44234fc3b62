#pragma once
// Reading optional members of a header container: an absent member leaves the
// value as it is; a present one of the wrong kind is the container's failure.

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Container/QvContainer.h"

namespace comm::routing::rpc {

inline bool hasMember(const QvContainer& container, const QvChar* name)
{
    return container.hasMember(name) == QvStatus::eYes;
}

// getter is a QvContainer accessor such as &QvContainer::getInt32.
template <typename Value, typename Getter>
int32 readOptional(const QvContainer& container, const QvChar* name, Getter getter, Value& value)
{
    if (!hasMember(container, name)) return QvError::eNoError;
    return (container.*getter)(name, value).getCode();
}

template <typename Value, typename Getter>
int32 readRequired(const QvContainer& container, const QvChar* name, Getter getter, Value& value)
{
    return (container.*getter)(name, value).getCode();
}

} // namespace comm::routing::rpc
