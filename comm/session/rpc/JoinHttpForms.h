#pragma once
// The HTTP forms of the join: the hello ("GET /ZUR_Hello?...") and the legacy
// join of version 1 ("GET /servlet/Orlo?request=zur_join..."), and the
// gateway's answers to them.

#include "comm/session/rpc/ConnectResponse.h"

namespace comm::session::rpc {

// Request lines are formatted into at most these many bytes.
inline constexpr int32 kHttpLineLimit = 128;
inline constexpr int32 kHttpIdLineLimit = 256;

// See ConnectProperties::serialize for the answers.
int32 writeHttpJoinRequest(const ConnectProperties& request, QvMemWriter& writer);
// Takes the reader's remaining bytes as the answer; see ConnectResponse::parse.
int32 parseHttpJoinAnswer(QvMemReader& reader, ConnectResponse& response);

} // namespace comm::session::rpc
