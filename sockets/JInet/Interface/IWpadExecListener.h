#pragma once
// The executor's side towards its discovery run (JRunWpadTask), called on the
// executor's pool thread when the run has an answer.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IWpadExecListener
{
public:
    virtual ~IWpadExecListener() = default;
    // The discovery succeeded; the URL may be empty when it found none.
    virtual void onUrlFound(const QvString& url) = 0;
    virtual void onRunFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
