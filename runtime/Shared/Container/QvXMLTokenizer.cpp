/*
 * Reads qvxml tokens in place from a UTF-16 text, without copying it, by moving a cursor and a
 * count of units left. next() yields a text token for each run up to the next "<", or a tag token
 * looked up in kTags; skipped tags and the XML declaration are passed over in its loop. start()
 * must come first. pushBack() makes next() hand out the same token once more. getPosition and
 * setPosition save and restore the cursor and token for look-ahead, but not the push-back flag.
 */
#include "runtime/Shared/Container/QvXMLTokenizer.h"

#include <string_view>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace {

// Marks a tag form that yields no token; next() reads on past it.
constexpr int32 kSkipped = -1;

struct Tag
{
    std::u16string_view nameWithEnd;
    int32 opening;
    int32 closing;
};

// Each name keeps its ">", so a match covers the whole tag name: "<structx>" matches no entry and
// is eBadFormat.
constexpr Tag kTags[] = {
    {u"array>", QvXMLTokenizer::kArray, QvXMLTokenizer::kArrayEnd},
    {u"set>", QvXMLTokenizer::kSet, QvXMLTokenizer::kSetEnd},
    {u"int>", QvXMLTokenizer::kInt, kSkipped},
    {u"boolean>", QvXMLTokenizer::kBoolean, kSkipped},
    {u"long>", QvXMLTokenizer::kLong, kSkipped},
    {u"string>", QvXMLTokenizer::kString, kSkipped},
    {u"double>", QvXMLTokenizer::kDouble, kSkipped},
    {u"qvresult>", QvXMLTokenizer::kQvResult, kSkipped},
    {u"base64>", QvXMLTokenizer::kBase64, kSkipped},
    {u"struct>", QvXMLTokenizer::kStruct, QvXMLTokenizer::kStructEnd},
    {u"apiVersion>", QvXMLTokenizer::kApiVersion, kSkipped},
    {u"type>", QvXMLTokenizer::kType, kSkipped},
    {u"data>", QvXMLTokenizer::kData, kSkipped},
    {u"member>", QvXMLTokenizer::kMember, QvXMLTokenizer::kMemberEnd},
    {u"value>", QvXMLTokenizer::kValue, kSkipped},
    {u"key>", QvXMLTokenizer::kKey, kSkipped},
    {u"name>", kSkipped, kSkipped},
    {u"qvxml>", kSkipped, kSkipped},
};

// The declaration after its "<", matched only as this exact text: any other spacing or quoting is
// eBadFormat.
constexpr std::u16string_view kDeclarationRest = u"?xml version=\"1.0\"?>";

} // namespace

void QvXMLTokenizer::start(const QvChar* text, uint32 length)
{
    _cursor = text;
    _unitsLeft = text != nullptr ? length : 0;
    _pushedBack = false;
    _token = kEnd;
    _tokenText = nullptr;
    _tokenLength = 0;
}

int32 QvXMLTokenizer::next()
{
    if (_pushedBack) {
        _pushedBack = false;
        return QvError::eNoError;
    }
    _tokenText = nullptr;
    _tokenLength = 0;
    while (_unitsLeft > 0) {
        // For "abc<int>" this gives a text token of length 3, and the cursor stops on "<".
        if (*_cursor != u'<') {
            const std::u16string_view rest(_cursor, _unitsLeft);
            const std::size_t tagStart = rest.find(u'<');
            const uint32 length = tagStart == std::u16string_view::npos ? _unitsLeft : static_cast<uint32>(tagStart);
            _token = kText;
            _tokenText = _cursor;
            _tokenLength = length;
            _cursor += length;
            _unitsLeft -= length;
            return QvError::eNoError;
        }
        ++_cursor;
        --_unitsLeft;
        // A "<" as the last unit leaves nothing here and fails the declaration check below.
        const bool closing = _unitsLeft > 0 && *_cursor == u'/';
        if (closing) {
            ++_cursor;
            --_unitsLeft;
        }
        // Only a lowercase letter can start a vocabulary tag; anything else must be the
        // declaration.
        if (_unitsLeft > 0 && *_cursor >= u'a' && *_cursor <= u'z') {
            int32 token = kSkipped;
            if (!_readTagName(closing, token)) return QvError::eBadFormat;
            // For example, "</int>" maps to kSkipped and the loop reads the next token.
            if (token == kSkipped) continue;
            _token = token;
            return QvError::eNoError;
        }
        if (!closing &&
            std::u16string_view(_cursor, _unitsLeft).substr(0, kDeclarationRest.size()) == kDeclarationRest) {
            _cursor += kDeclarationRest.size();
            _unitsLeft -= static_cast<uint32>(kDeclarationRest.size());
            continue;
        }
        return QvError::eBadFormat;
    }
    // Also reached when the text ends right after skipped tags.
    _token = kEnd;
    return QvError::eNoError;
}

bool QvXMLTokenizer::_readTagName(bool closing, int32& token)
{
    const std::u16string_view rest(_cursor, _unitsLeft);
    for (const Tag& tag : kTags) {
        // The first letter rules out nearly every tag at the cost of one comparison.
        if (tag.nameWithEnd[0] != rest[0] || !rest.starts_with(tag.nameWithEnd)) continue;
        _cursor += tag.nameWithEnd.size();
        _unitsLeft -= static_cast<uint32>(tag.nameWithEnd.size());
        // "</array>" gives kArrayEnd, while "</int>" gives kSkipped.
        token = closing ? tag.closing : tag.opening;
        return true;
    }
    return false;
}

QvXMLTokenizer::Position QvXMLTokenizer::getPosition() const
{
    return Position{_cursor, _unitsLeft, _token, _tokenText, _tokenLength};
}

void QvXMLTokenizer::setPosition(const Position& position)
{
    _cursor = position.cursor;
    _unitsLeft = position.unitsLeft;
    _token = position.token;
    _tokenText = position.tokenText;
    _tokenLength = position.tokenLength;
}
