#pragma once
// What the body of an RPC message holds, as a number and as the text written
// under "contentType" in a header.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::routing::rpc {

enum RpcContentType : int32 {
    // The whole body is qvxml text.
    kXmlContent = 0,
    // The whole body is opaque bytes; xmlBodyLength is 0.
    kBinaryContent = 1,
    // The first xmlBodyLength bytes are qvxml text, the rest opaque bytes.
    kCompositeContent = 2,
};

// "xml", "binary", "composite"; null for a kind outside 0..2.
const QvChar* contentTypeText(int32 contentType);
// The kind of a "contentType" text; any text but the three is xml.
int32 contentTypeOf(const QvChar* text);
// composite with both parts, xml with the XML part alone, binary otherwise.
int32 contentTypeFor(bool hasXmlPart, bool hasBinaryPart);

} // namespace comm::routing::rpc
