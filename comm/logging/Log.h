#pragma once
// The platform's log calls. The message is formatted printf-style (the runtime's
// Windows meanings, no length limit of its own) and handed to the runtime's log
// call with the tag's text as component and no function name. A code other than
// 0 is appended as "<message> [(<code>) "<code name>"]", with a result's own
// message as "<message> [(<code>) "<code name>": <result message>]". A null format
// logs nothing. Levels: 0 debug, 1 information, 2 warning, 3 error. Any thread.

#include "comm/logging/ILogPrefix.h"
#include "runtime/Shared/Code/QvResult.h"

namespace comm::logging {

void log(int32 level, const ILogPrefix& tag, const QvChar* format, ...);
void log(int32 level, const QvChar* format, ...);
void logResult(const int32& code, int32 level, const ILogPrefix& tag, const QvChar* format, ...);
void logResult(const int32& code, int32 level, const QvChar* format, ...);
void logResult(const QvResult& result, int32 level, const ILogPrefix& tag, const QvChar* format, ...);

} // namespace comm::logging
