/*
 * Writes a property-container tree as qvxml text and reads it back, acting as the visitor that the
 * tree's values call through accept. save clears _reading and load sets it; each visit overload
 * then routes to the read or write for its exact payload type. Writers append to _text and pass
 * their code to _finishWrite. Readers pull tokens from _tokens and leave their outcome in _result,
 * which every caller of accept checks after the nested visit. On reading, a member's value tag,
 * together with the type text for arrays and sets, yields a kind index, and a value of that kind
 * is created and then visited.
 */
#include "runtime/Shared/Container/QvXMLArchive.h"

#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Container/CValueFactory.h"
#include "runtime/Shared/Container/QvArchiveContainer.h"
#include "runtime/Shared/Container/QvArchiveMemBlock.h"
#include "runtime/Shared/Container/QvArchiveResult.h"
#include "runtime/Shared/Container/QvArchiveString.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvSequenceElementTraits.h"
#include "runtime/Shared/Container/QvXMLText.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// The document head and root end are written only while _frameDocument is set.
constexpr const QvChar* kHead = u"<?xml version=\"1.0\"?><qvxml>";
constexpr const QvChar* kRootEnd = u"</qvxml>";

// Counts the struct levels being read; the count drops again when the level ends.
class StructLevel
{
public:
    // Built on entry to a struct read; the destructor restores the count on every return path,
    // failures included.
    explicit StructLevel(int32& depth) : _depth(depth) { ++_depth; }
    ~StructLevel() { --_depth; }
    StructLevel(const StructLevel&) = delete;
    StructLevel& operator=(const StructLevel&) = delete;

private:
    int32& _depth;
};

// Writes opening, then what writeContent adds, then closing; answers the first
// failure code, else eNoError.
template <typename WriteContent>
int32 writeEnclosed(QvXMLTextBuffer& text, const QvChar* opening, WriteContent writeContent, const QvChar* closing)
{
    // Each step runs only if the one before succeeded. For example, a refused opening tag returns
    // its code without calling writeContent or writing closing.
    int32 code = text.writeText(opening);
    if (code == QvError::eNoError) code = writeContent();
    if (code == QvError::eNoError) code = text.writeText(closing);
    return code;
}

} // namespace

QvXMLArchive::QvXMLArchive(QvAllocator* allocator) : _allocator(allocator), _text(allocator) {}

QvXMLArchive::~QvXMLArchive() = default;

// --- Saving

int32 QvXMLArchive::save(const QvContainer& container, QvMemWriter& writer)
{
    // Starts from empty text, so nothing left from an earlier save reaches this one.
    _text.reset();
    // Writing only reads the container; the visitor interface is shared with reading.
    int32 code = _writeDocument(const_cast<QvContainer&>(container));
    // The writer receives text only when the whole tree was written; a failed write never calls
    // storeText.
    if (code == QvError::eNoError) code = _text.storeText(writer, !_frameDocument);
    // No chunk outlives the save: they live in the container's pool, which its
    // owner may rewind at any time.
    _text.reset();
    return code;
}

int32 QvXMLArchive::_writeDocument(QvContainer& container)
{
    if (_frameDocument) {
        const int32 code = _text.writeText(kHead);
        if (code != QvError::eNoError) return code;
    }
    // Set before accept, so every visit overload routes to write.
    _reading = false;
    container.accept(*this);
    // Nested writes report through _result. On failure the partial text is dropped before the code
    // is returned.
    if (_result.getCode() != QvError::eNoError) {
        _text.reset();
        return _result.getCode();
    }
    return _frameDocument ? _text.writeText(kRootEnd) : QvError::eNoError;
}

int32 QvXMLArchive::_writeMemberMap(QvMemberMap& members)
{
    int32 code = _text.writeText(u"<struct>");
    for (auto& [name, value] : members) {
        // Checked at the top of each pass, so a failure of the previous member's closing tag stops
        // the walk before the next member starts.
        if (code != QvError::eNoError) return code;
        // name is captured by its own name: clang 14 cannot capture a structured binding.
        code = writeEnclosed(
            _text, u"<member><name>", [&, &name = name] { return _text.writeEscaped(name.getText(), static_cast<uint32>(name.view().size())); }, u"</name><value>");
        if (code != QvError::eNoError) return code;
        // The value writes itself through this visitor and leaves its outcome in _result instead
        // of returning it.
        value->accept(*this);
        code = _result.getCode();
        if (code == QvError::eNoError) code = _text.writeText(u"</value></member>");
    }
    if (code == QvError::eNoError) code = _text.writeText(u"</struct>");
    return code;
}

template <typename Element, QvSequenceForm Form>
int32 QvXMLArchive::_writeSequence(QvArchiveSequence<Element, Form>& sequence)
{
    constexpr bool isSet = Form == QvSequenceForm::Set;
    const auto writeTypeTag = [&] {
        // The tag depends on the element type number alone, so an array and a set of one element
        // type share a type tag and differ only in the outer element.
        return _text.writeText(QvXMLText::typeTagOf(QvSequenceElementTraits<Element>::kTypeNumber));
    };
    int32 code = writeEnclosed(_text, isSet ? u"<set><type>" : u"<array><type>", writeTypeTag, u"</type><data>");
    // Elements are written in storage order, and the loop stops at the first failing element. An
    // empty sequence writes only its type and an empty data element.
    for (uint32 index = 0; index < sequence.size() && code == QvError::eNoError; ++index)
        code = writeEnclosed(_text, u"<value>", [&] { return _writeElement(sequence.get(index)); }, u"</value>");
    if (code == QvError::eNoError) code = _text.writeText(isSet ? u"</data></set>" : u"</data></array>");
    return code;
}

int32 QvXMLArchive::_writeElement(QvArchiveContainer& value)
{
    // A struct element writes through accept, as a member's value does, so its code is taken from
    // _result.
    value.accept(*this);
    return _result.getCode();
}

int32 QvXMLArchive::_writeElement(QvArchiveMemBlock& value)
{
    return writeEnclosed(
        _text, u"<base64>", [&] { return _text.writeBase64(value.getData(), value.getSize()); }, u"</base64>");
}

int32 QvXMLArchive::_writeElement(QvArchiveResult& value)
{
    // Only the code and the message are written; the level does not appear in the text, and
    // read(QvArchiveResult&) restores only code and message.
    int32 code = _text.writeText(u"<qvresult><int>");
    if (code == QvError::eNoError) code = _text.writeInt32(value.getCode());
    if (code == QvError::eNoError) code = _text.writeText(u"</int><string>");
    if (code == QvError::eNoError) code = _text.writeEscaped(value.getMessage());
    if (code == QvError::eNoError) code = _text.writeText(u"</string></qvresult>");
    return code;
}

int32 QvXMLArchive::_writeElement(QvArchiveString& value)
{
    return writeEnclosed(_text, u"<string>", [&] { return _text.writeEscaped(value.getText(), value.getLength()); }, u"</string>");
}

int32 QvXMLArchive::_writeElement(double value)
{
    return writeEnclosed(_text, u"<double>", [&] { return _text.writeDouble(value); }, u"</double>");
}

int32 QvXMLArchive::_writeElement(int64 value)
{
    return writeEnclosed(_text, u"<long>", [&] { return _text.writeInt64(value); }, u"</long>");
}

int32 QvXMLArchive::_writeElement(bool value)
{
    // The digits 1 and 0 are read back by read(bool), which parses them as an int32.
    return _text.writeText(value ? u"<boolean>1</boolean>" : u"<boolean>0</boolean>");
}

int32 QvXMLArchive::_writeElement(int32 value)
{
    return writeEnclosed(_text, u"<int>", [&] { return _text.writeInt32(value); }, u"</int>");
}

void QvXMLArchive::write(QvArchiveSet<QvArchiveContainer>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<QvArchiveMemBlock>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<QvArchiveResult>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<QvArchiveString>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<double>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<int64>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<bool>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveSet<int32>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<QvArchiveContainer>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<QvArchiveMemBlock>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<QvArchiveResult>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<QvArchiveString>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<double>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<int64>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<bool>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvArchiveArray<int32>& value)
{
    _finishWrite(_writeSequence(value));
}

void QvXMLArchive::write(QvMemberMap& value)
{
    _finishWrite(_writeMemberMap(value));
}

void QvXMLArchive::write(QvArchiveContainer& value)
{
    // The struct's own write sets the result.
    value.accept(*this);
}

void QvXMLArchive::write(QvArchiveMemBlock& value)
{
    _finishWrite(_writeElement(value));
}

void QvXMLArchive::write(QvArchiveResult& value)
{
    _finishWrite(_writeElement(value));
}

void QvXMLArchive::write(QvArchiveString& value)
{
    _finishWrite(_writeElement(value));
}

void QvXMLArchive::write(double& value)
{
    _finishWrite(_writeElement(value));
}

void QvXMLArchive::write(int64& value)
{
    _finishWrite(_writeElement(value));
}

void QvXMLArchive::write(bool& value)
{
    _finishWrite(_writeElement(value));
}

void QvXMLArchive::write(int32& value)
{
    _finishWrite(_writeElement(value));
}

// --- Loading

QvResult QvXMLArchive::load(QvContainer& container, QvMemReader& reader)
{
    // The document text lives only for this call; tokens point into it.
    QvString document(_allocator);
    // A failed read of the document returns at once with a result that has no message, before the
    // tokenizer is started.
    const int32 code = reader.readString(document);
    _result = QvResult(code);
    if (code != QvError::eNoError) return _result;

    _tokens.start(document.getText(), document.getLength());
    _reading = true;
    // The root struct is counted from zero on every load.
    _structDepth = 0;
    container.accept(*this);
    // Detaches the tokenizer before document is destroyed at the end of this call, so no token
    // position outlives the text.
    _tokens.start(nullptr, 0);
    return _result;
}

bool QvXMLArchive::_next()
{
    const int32 code = _tokens.next();
    if (code == QvError::eNoError) return true;
    // The tokenizer's failures carry no message.
    _result = QvResult(code);
    return false;
}

bool QvXMLArchive::_expect(int32 token)
{
    if (!_next()) return false;
    // Answers true only when the next token is the one expected. A tokenizer failure keeps the
    // tokenizer's code, while a wrong token becomes eBadFormat.
    if (_tokens.getToken() == token) return true;
    _failFormat(QV_LOCATION);
    return false;
}

bool QvXMLArchive::_expectText()
{
    return _expect(QvXMLTokenizer::kText);
}

void QvXMLArchive::_failFormat(const char* file, int32 line, const char* function)
{
    _result = QvResult::errorReturned(QvError::eBadFormat, file, line, function);
}

void QvXMLArchive::_readMemberMap(QvMemberMap& members)
{
    if (!_expect(QvXMLTokenizer::kStruct)) return;
    const StructLevel level(_structDepth);
    // The level is counted before this test, so the root struct has depth 1; kMaxStructDepth
    // nested levels are accepted, and one more fails with eBadFormat.
    if (_structDepth > kMaxStructDepth) {
        _failFormat(QV_LOCATION);
        return;
    }

    // Emptied only after the opening struct tag matched; a document that fails before that point
    // leaves the map as it was.
    members.clear();
    for (;;) {
        // Reset for each member; _readMember clears it when the members read so far should be kept
        // after its failure.
        bool clearMembers = true;
        if (!_next()) {
            // A tokenizer failure between members drops every member read so far.
            members.clear();
            return;
        }
        if (_tokens.getToken() == QvXMLTokenizer::kStructEnd) {
            // The closing tag alone gives success, replacing whatever result the last member left.
            _result = QvResult(QvError::eNoError);
            return;
        }
        if (_tokens.getToken() != QvXMLTokenizer::kMember) {
            _failFormat(QV_LOCATION);
        } else if (_readMember(members, clearMembers)) {
            continue;
        }
        if (clearMembers) members.clear();
        return;
    }
}

bool QvXMLArchive::_readMember(QvMemberMap& members, bool& clearMembers)
{
    // The name tags are skipped by the tokenizer: the name is the text after "<member>".
    if (!_expectText()) return false;
    // The name points into the document text and is used raw unless it holds an '&'.
    const QvChar* const nameText = _tokens.getText();
    const uint32 nameLength = _tokens.getTextLength();
    if (!_expect(QvXMLTokenizer::kValue) || !_next()) return false;

    const int32 valueTag = _tokens.getToken();
    // Only tags up to kStruct name a value kind; any later token here is a format error.
    if (valueTag > QvXMLTokenizer::kStruct) {
        _failFormat(QV_LOCATION);
        return false;
    }
    int32 kindIndex = valueTag;
    if (valueTag == QvXMLTokenizer::kArray || valueTag == QvXMLTokenizer::kSet) {
        // The element type decides the kind; the sequence's own read starts over at
        // its opening tag.
        const QvXMLTokenizer::Position sequenceStart = _tokens.getPosition();
        if (!_expect(QvXMLTokenizer::kType) || !_expectText()) return false;
        const int32 typeNumber = QvXMLText::typeNumberOf(_tokens.getText(), _tokens.getTextLength());
        if (typeNumber < 0) {
            _failFormat(QV_LOCATION);
            // A type text that names no element type fails the member but keeps the members
            // already read.
            clearMembers = false;
            return false;
        }
        // The element type number is added to the sequence tag. A set of long, for example, gets
        // kSet + 2, while an array of structs (type number 0) gets kArray itself.
        kindIndex = valueTag + typeNumber;
        _tokens.setPosition(sequenceStart);
    }

    QvAllocator* const allocator = members.get_allocator().getAllocator();
    QvSerializablePointer value = container::value::createValue(kindIndex, allocator);
    // A kind index for which createValue makes no value fails the member with eNullPointer.
    if (value == nullptr) {
        _result = QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
        return false;
    }
    // Hands the value's opening tag back, so the value's own read, which starts by expecting that
    // tag, finds it.
    _tokens.pushBack();
    value->accept(*this);
    // The value is read before its name is unescaped or inserted, so a value that fails to read
    // never adds a member.
    if (_result.getCode() != QvError::eNoError) return false;

    QvString unescapedName;
    std::u16string_view name(nameText, nameLength);
    if (name.find(u'&') != std::u16string_view::npos) {
        _result = QvXMLText::unescape(nameText, nameLength, unescapedName);
        if (_result.failed()) return false;
        name = std::u16string_view(unescapedName.getText(), unescapedName.getLength());
    }
    // The transparent QvMemberNameLess lets the view be used without copying it. The position
    // found serves both as the duplicate test and as the insertion hint.
    const auto position = members.lower_bound(name);
    // A name seen before keeps its first value.
    if (position == members.end() || position->first.view() != name) {
        // Copying the name into the key may throw std::bad_alloc; it is caught here and becomes
        // eNoMemory, so no exception leaves the archive.
        try {
            members.emplace_hint(position, std::piecewise_construct, std::forward_as_tuple(name, allocator),
                                 std::forward_as_tuple(std::move(value)));
        } catch (const std::bad_alloc&) {
            _result = QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
            return false;
        }
    }
    // The member's end tag is still required after a duplicate name whose value was dropped.
    return _expect(QvXMLTokenizer::kMemberEnd);
}

template <typename Element, QvSequenceForm Form>
void QvXMLArchive::_readSequence(QvArchiveSequence<Element, Form>& sequence)
{
    constexpr bool isSet = Form == QvSequenceForm::Set;
    const int32 opening = isSet ? QvXMLTokenizer::kSet : QvXMLTokenizer::kArray;
    const int32 closing = isSet ? QvXMLTokenizer::kSetEnd : QvXMLTokenizer::kArrayEnd;
    // The type text was examined when the member's kind was chosen.
    if (!_expect(opening) || !_expect(QvXMLTokenizer::kType) || !_expectText() || !_expect(QvXMLTokenizer::kData))
        return;

    // Emptied only after the opening, type and data tags matched. Elements are then added in
    // document order.
    sequence.clear();
    for (;;) {
        if (!_next()) return;
        if (_tokens.getToken() == closing) {
            // Success comes only from the closing tag that matches the sequence's own form.
            _result = QvResult(QvError::eNoError);
            return;
        }
        if (_tokens.getToken() != QvXMLTokenizer::kValue) {
            _failFormat(QV_LOCATION);
            return;
        }
        // A failed element ends the read, and the elements read before it stay in the sequence.
        if (!_readElement(sequence)) return;
    }
}

template <typename Element, QvSequenceForm Form>
bool QvXMLArchive::_readElement(QvArchiveSequence<Element, Form>& sequence)
{
    // Numbers are parsed into a local and appended only after a successful read. Object elements
    // are first appended empty and then read in place, so an element whose read fails stays in the
    // sequence.
    if constexpr (std::is_arithmetic_v<Element>) {
        Element value{};
        read(value);
        if (_result.getCode() != QvError::eNoError) return false;
        if (sequence.append(value)) return true;
    } else {
        Element* element = sequence.appendNew();
        if (element != nullptr) {
            read(*element);
            return _result.getCode() == QvError::eNoError;
        }
    }
    // Reached only when append or appendNew could not get memory.
    _result = QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    return false;
}

void QvXMLArchive::read(QvArchiveSet<QvArchiveContainer>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<QvArchiveMemBlock>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<QvArchiveResult>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<QvArchiveString>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<double>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<int64>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<bool>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveSet<int32>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<QvArchiveContainer>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<QvArchiveMemBlock>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<QvArchiveResult>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<QvArchiveString>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<double>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<int64>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<bool>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvArchiveArray<int32>& value)
{
    _readSequence(value);
}

void QvXMLArchive::read(QvMemberMap& value)
{
    _readMemberMap(value);
}

void QvXMLArchive::read(QvArchiveContainer& value)
{
    value.accept(*this);
}

template <typename ReadText, typename ReadEmpty>
void QvXMLArchive::_readTextElement(int32 token, ReadText readText, ReadEmpty readEmpty)
{
    if (!_expect(token) || !_next()) return;
    if (_tokens.getToken() == QvXMLTokenizer::kText) {
        // readText's answer becomes the result, for example a base64 decode error or a failed
        // unescape.
        _result = readText(_tokens.getText(), _tokens.getTextLength());
        return;
    }
    // An empty element: its closing tag was skipped and this token is the caller's.
    readEmpty();
    _tokens.pushBack();
    _result = QvResult(QvError::eNoError);
}

void QvXMLArchive::read(QvArchiveMemBlock& value)
{
    _readTextElement(
        QvXMLTokenizer::kBase64,
        [&](const QvChar* text, uint32 length) {
            // The length is passed as an int32, the type QvBase64::decode takes here.
            return QvBase64::decode(value, text, static_cast<int32>(length));
        },
        [&] { value.resize(0); });
}

void QvXMLArchive::read(QvArchiveResult& value)
{
    if (!_expect(QvXMLTokenizer::kQvResult) || !_expect(QvXMLTokenizer::kInt) || !_expectText()) return;
    int32 code = 0;
    // A code that does not parse as an int32 is a format error and leaves value untouched.
    if (!QvXMLText::parseInt32(_tokens.getText(), _tokens.getTextLength(), code)) {
        _failFormat(QV_LOCATION);
        return;
    }
    // The code is set before the message is read, so a failing message read leaves the new code in
    // place.
    value.setCode(code);
    _readTextElement(
        QvXMLTokenizer::kString,
        [&](const QvChar* text, uint32 length) {
            QvString message;
            const QvResult unescaped = QvXMLText::unescape(text, length, message);
            if (unescaped.failed()) return unescaped;
            // The unescaped text is passed as the argument of a %s format rather than as the
            // format itself.
            value.appendMessage(u"%s", message.getText());
            return QvResult(QvError::eNoError);
        },
        [] {});
}

void QvXMLArchive::read(QvArchiveString& value)
{
    _readTextElement(
        QvXMLTokenizer::kString,
        [&](const QvChar* text, uint32 length) { return QvXMLText::unescape(text, length, value); },
        [&] { value.clear(); });
}

template <typename Number, typename Parse>
bool QvXMLArchive::_readNumber(int32 token, Parse parse, Number& number, const char* file, int32 line,
                               const char* function)
{
    if (!_expect(token) || !_expectText()) return false;
    // Parsed into a local so the target keeps its value when the text does not parse.
    Number parsed{};
    if (!parse(_tokens.getText(), _tokens.getTextLength(), parsed)) {
        _failFormat(file, line, function);
        return false;
    }
    number = parsed;
    _result = QvResult(QvError::eNoError);
    return true;
}

void QvXMLArchive::read(double& value)
{
    const auto parseDouble = [](const QvChar* text, uint32 length, double& parsed) {
        // Text longer than kMaxDoubleTextLength fails before any parsing is tried.
        return length <= QvXMLText::kMaxDoubleTextLength && QvXMLText::parseDouble(text, length, true, parsed);
    };
    _readNumber(QvXMLTokenizer::kDouble, parseDouble, value, QV_LOCATION);
}

void QvXMLArchive::read(int64& value)
{
    _readNumber(QvXMLTokenizer::kLong, QvXMLText::parseInt64, value, QV_LOCATION);
}

void QvXMLArchive::read(bool& value)
{
    int32 parsed = 0;
    // Any nonzero integer, such as 2 or -1, reads as true. Text that is not an int32 is a format
    // error and leaves value as it was.
    if (_readNumber(QvXMLTokenizer::kBoolean, QvXMLText::parseInt32, parsed, QV_LOCATION)) value = parsed != 0;
}

void QvXMLArchive::read(int32& value)
{
    _readNumber(QvXMLTokenizer::kInt, QvXMLText::parseInt32, value, QV_LOCATION);
}

// --- Visiting

template <typename Payload>
void QvXMLArchive::_visit(Payload& value)
{
    // _reading, set by save or load, fixes the direction for the whole walk of the tree.
    if (_reading)
        read(value);
    else
        write(value);
}

void QvXMLArchive::visit(QvArchiveSet<QvArchiveContainer>& value)
{
    // Each visit overload forwards to _visit, so the payload reaches the read or write for its
    // exact type.
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<QvArchiveMemBlock>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<QvArchiveResult>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<QvArchiveString>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<double>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<int64>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<bool>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveSet<int32>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<QvArchiveContainer>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<QvArchiveMemBlock>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<QvArchiveResult>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<QvArchiveString>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<double>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<int64>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<bool>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveArray<int32>& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvMemberMap& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveContainer& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveMemBlock& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveResult& value)
{
    _visit(value);
}

void QvXMLArchive::visit(QvArchiveString& value)
{
    _visit(value);
}

void QvXMLArchive::visit(double& value)
{
    _visit(value);
}

void QvXMLArchive::visit(int64& value)
{
    _visit(value);
}

void QvXMLArchive::visit(bool& value)
{
    _visit(value);
}

void QvXMLArchive::visit(int32& value)
{
    _visit(value);
}
