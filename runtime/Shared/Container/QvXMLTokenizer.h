#pragma once
// The tokens of a qvxml document, read in place from its text. The tokenizer knows
// a fixed vocabulary of tags; it skips the XML declaration, the tags of member
// names and of the root element, and the closing tags of scalars, types, data and
// values, so an element without content simply has no text token. Tags are
// case-sensitive and end at once with ">": no attributes, no white space.

#include "runtime/Shared/Code/QvTypes.h"

class QvXMLTokenizer
{
public:
    // Token numbers. The value tags (16-23) are the kind indexes of the value
    // factory; array (0) and set (8) are the bases to which an element type number
    // is added.
    enum Token : int32 {
        kArray = 0,
        kSet = 8,
        kInt = 16,
        kBoolean = 17,
        kLong = 18,
        kString = 19,
        kDouble = 20,
        kQvResult = 21,
        kBase64 = 22,
        kStruct = 23,
        kApiVersion = 28,
        kArrayEnd = 30,
        kSetEnd = 31,
        kType = 32,
        kData = 34,
        kStructEnd = 36,
        kMember = 37,
        kMemberEnd = 38,
        kValue = 41,
        kKey = 43,
        kText = 52,
        kEnd = 54,
    };

    // Where the tokenizer stands, to look ahead and come back.
    struct Position
    {
        const QvChar* cursor;
        uint32 unitsLeft;
        int32 token;
        const QvChar* tokenText;
        uint32 tokenLength;
    };

    QvXMLTokenizer() = default;
    QvXMLTokenizer(const QvXMLTokenizer&) = delete;
    QvXMLTokenizer& operator=(const QvXMLTokenizer&) = delete;

    // Starts over on a text, which must outlive the reading.
    void start(const QvChar* text, uint32 length);
    // Reads the next token, or hands out the current one again after pushBack().
    // eBadFormat for a tag outside the vocabulary or a "<" that starts no tag; the
    // end token (kEnd) when no text is left.
    int32 next();
    void pushBack() { _pushedBack = true; }

    int32 getToken() const { return _token; }
    // The text of a text token: the units up to the next "<" or the end.
    const QvChar* getText() const { return _tokenText; }
    uint32 getTextLength() const { return _tokenLength; }

    Position getPosition() const;
    void setPosition(const Position& position);

private:
    // The token of the tag at the cursor (after "<" and "/"), or -1 for a skipped
    // tag; false when there is no such tag.
    bool _readTagName(bool closing, int32& token);

    const QvChar* _cursor = nullptr;
    uint32 _unitsLeft = 0;
    bool _pushedBack = false;
    int32 _token = kEnd;
    const QvChar* _tokenText = nullptr;
    uint32 _tokenLength = 0;
};
