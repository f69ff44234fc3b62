/*
 * Maps content kinds to their header texts through a table indexed by kind, and maps texts back by
 * comparing against each entry, falling back to xml.
 */
#include "comm/routing/rpc/RpcContentType.h"

#include <string_view>

namespace comm::routing::rpc {

namespace {

constexpr const QvChar* kTexts[] = {u"xml", u"binary", u"composite"};

} // namespace

const QvChar* contentTypeText(int32 contentType)
{
    // The kind indexes kTexts, so anything outside 0..2 is refused here.
    if (contentType < kXmlContent || contentType > kCompositeContent) return nullptr;
    return kTexts[contentType];
}

int32 contentTypeOf(const QvChar* text)
{
    if (text == nullptr) return kXmlContent;
    for (int32 kind = kXmlContent; kind <= kCompositeContent; ++kind) {
        if (std::u16string_view(text) == kTexts[kind]) return kind;
    }
    return kXmlContent;
}

int32 contentTypeFor(bool hasXmlPart, bool hasBinaryPart)
{
    if (hasXmlPart && hasBinaryPart) return kCompositeContent;
    // With neither part present the answer is binary: (false, false) gives kBinaryContent.
    return hasXmlPart ? kXmlContent : kBinaryContent;
}

} // namespace comm::routing::rpc
