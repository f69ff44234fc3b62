#pragma once
// The failure of a zip writer's parameter check: the code with the runtime's
// text "Parameter check "<condition>" failed at <location>.".

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

inline QvResult zipParameterCheckFailed(int32 code, const QvChar* condition, const char* file, int32 line,
                                        const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, u"Parameter check \"%s\" failed at %s.", condition, location.getText());
}
