#pragma once
// The qvxml archive: writes a property container as a qvxml document (compact XML
// with a fixed vocabulary, no white space) and reads such documents back. A document
// is stored in a byte block as a big-endian uint32 byte count and UTF-8; written
// without the head and root element, one zero byte follows and is counted.
//
//   <?xml version="1.0"?><qvxml>                     head, when framed
//   <struct><member><name>N</name><value>V</value></member>...</struct>
//   </qvxml>                                         when framed
//
// Values: <int>, <long>, <boolean> (1 or 0), <double> ("%.17g", three-digit
// exponent), <string> (escaped), <base64>, <qvresult><int>code</int><string>message
// </string></qvresult> (the level is not written), <struct> for a nested container,
// and <array>/<set><type>tag</type><data><value>...</value>...</data></array>.
// Strings, messages and member names are written with the eight escapes of
// QvXMLText::escapeOf and read back through them.
//
// One archive serves one save or load at a time; make a fresh archive with the
// container's allocator for each. Not synchronised.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvArchive.h"
#include "runtime/Shared/Container/QvXMLTextBuffer.h"
#include "runtime/Shared/Container/QvXMLTokenizer.h"

class QvAllocator;
class QvContainer;
class QvMemReader;
class QvMemWriter;

class QvXMLArchive final : public QvArchive
{
public:
    // Structs nested deeper than this are refused by the reader (eBadFormat), so
    // that a hostile document cannot exhaust the stack.
    static constexpr int32 kMaxStructDepth = 64;

    // Text chunks and the document text come from the allocator (null: the heap).
    explicit QvXMLArchive(QvAllocator* allocator);
    ~QvXMLArchive() override;

    // Whether save() writes the head and root element (off after construction).
    void setFrameDocument(bool frame) { _frameDocument = frame; }
    bool getFrameDocument() const { return _frameDocument; }

    // Writes the container as a document and stores it at the writer's position; the
    // block ends right after it and the writer stands there. Answers eNoError,
    // eNoMemory when text memory cannot be had, eBadFormat for a value the format
    // cannot carry (an infinite or NaN double), or the writer's failure code.
    int32 save(const QvContainer& container, QvMemWriter& writer);

    // Reads one stored document at the reader's position into the container,
    // replacing its members. The reader's failure (eEnd for a short block) leaves
    // the container as it was; a malformed document is eBadFormat and leaves it
    // empty, except that a member whose array or set names no element type ends the
    // read keeping the members read before it. Anything after the top struct element
    // is not looked at. Duplicate member names keep the first value.
    QvResult load(QvContainer& container, QvMemReader& reader);

    // --- QvArchive

    void write(QvArchiveSet<QvArchiveContainer>& value) override;
    void write(QvArchiveSet<QvArchiveMemBlock>& value) override;
    void write(QvArchiveSet<QvArchiveResult>& value) override;
    void write(QvArchiveSet<QvArchiveString>& value) override;
    void write(QvArchiveSet<double>& value) override;
    void write(QvArchiveSet<int64>& value) override;
    void write(QvArchiveSet<bool>& value) override;
    void write(QvArchiveSet<int32>& value) override;
    void write(QvArchiveArray<QvArchiveContainer>& value) override;
    void write(QvArchiveArray<QvArchiveMemBlock>& value) override;
    void write(QvArchiveArray<QvArchiveResult>& value) override;
    void write(QvArchiveArray<QvArchiveString>& value) override;
    void write(QvArchiveArray<double>& value) override;
    void write(QvArchiveArray<int64>& value) override;
    void write(QvArchiveArray<bool>& value) override;
    void write(QvArchiveArray<int32>& value) override;
    void write(QvMemberMap& value) override;
    void write(QvArchiveContainer& value) override;
    void write(QvArchiveMemBlock& value) override;
    void write(QvArchiveResult& value) override;
    void write(QvArchiveString& value) override;
    void write(double& value) override;
    void write(int64& value) override;
    void write(bool& value) override;
    void write(int32& value) override;

    void read(QvArchiveSet<QvArchiveContainer>& value) override;
    void read(QvArchiveSet<QvArchiveMemBlock>& value) override;
    void read(QvArchiveSet<QvArchiveResult>& value) override;
    void read(QvArchiveSet<QvArchiveString>& value) override;
    void read(QvArchiveSet<double>& value) override;
    void read(QvArchiveSet<int64>& value) override;
    void read(QvArchiveSet<bool>& value) override;
    void read(QvArchiveSet<int32>& value) override;
    void read(QvArchiveArray<QvArchiveContainer>& value) override;
    void read(QvArchiveArray<QvArchiveMemBlock>& value) override;
    void read(QvArchiveArray<QvArchiveResult>& value) override;
    void read(QvArchiveArray<QvArchiveString>& value) override;
    void read(QvArchiveArray<double>& value) override;
    void read(QvArchiveArray<int64>& value) override;
    void read(QvArchiveArray<bool>& value) override;
    void read(QvArchiveArray<int32>& value) override;
    void read(QvMemberMap& value) override;
    void read(QvArchiveContainer& value) override;
    void read(QvArchiveMemBlock& value) override;
    void read(QvArchiveResult& value) override;
    void read(QvArchiveString& value) override;
    void read(double& value) override;
    void read(int64& value) override;
    void read(bool& value) override;
    void read(int32& value) override;

    void visit(QvArchiveSet<QvArchiveContainer>& value) override;
    void visit(QvArchiveSet<QvArchiveMemBlock>& value) override;
    void visit(QvArchiveSet<QvArchiveResult>& value) override;
    void visit(QvArchiveSet<QvArchiveString>& value) override;
    void visit(QvArchiveSet<double>& value) override;
    void visit(QvArchiveSet<int64>& value) override;
    void visit(QvArchiveSet<bool>& value) override;
    void visit(QvArchiveSet<int32>& value) override;
    void visit(QvArchiveArray<QvArchiveContainer>& value) override;
    void visit(QvArchiveArray<QvArchiveMemBlock>& value) override;
    void visit(QvArchiveArray<QvArchiveResult>& value) override;
    void visit(QvArchiveArray<QvArchiveString>& value) override;
    void visit(QvArchiveArray<double>& value) override;
    void visit(QvArchiveArray<int64>& value) override;
    void visit(QvArchiveArray<bool>& value) override;
    void visit(QvArchiveArray<int32>& value) override;
    void visit(QvMemberMap& value) override;
    void visit(QvArchiveContainer& value) override;
    void visit(QvArchiveMemBlock& value) override;
    void visit(QvArchiveResult& value) override;
    void visit(QvArchiveString& value) override;
    void visit(double& value) override;
    void visit(int64& value) override;
    void visit(bool& value) override;
    void visit(int32& value) override;

    bool isReading() const override { return _reading; }
    void setResult(const QvResult& result) override { _result = result; }
    const QvResult& getResult() const override { return _result; }

private:
    // Writing: each answers the first failure code, else eNoError.
    int32 _writeDocument(QvContainer& container);
    int32 _writeMemberMap(QvMemberMap& members);
    template <typename Element, QvSequenceForm Form>
    int32 _writeSequence(QvArchiveSequence<Element, Form>& sequence);
    int32 _writeElement(QvArchiveContainer& value);
    int32 _writeElement(QvArchiveMemBlock& value);
    int32 _writeElement(QvArchiveResult& value);
    int32 _writeElement(QvArchiveString& value);
    int32 _writeElement(double value);
    int32 _writeElement(int64 value);
    int32 _writeElement(bool value);
    int32 _writeElement(int32 value);
    // The archive's result becomes the code, without message.
    void _finishWrite(int32 code) { _result = QvResult(code); }

    // Reading: each leaves its outcome in the archive's result.
    void _readMemberMap(QvMemberMap& members);
    // Reads the member at the cursor (after "<member>") into the map; false ends the
    // map, with clearMembers telling whether the members read so far go.
    bool _readMember(QvMemberMap& members, bool& clearMembers);
    template <typename Element, QvSequenceForm Form>
    void _readSequence(QvArchiveSequence<Element, Form>& sequence);
    template <typename Element, QvSequenceForm Form>
    bool _readElement(QvArchiveSequence<Element, Form>& sequence);
    // Reads the token's element and parses its text into number; true when it did. A
    // text that parse refuses is eBadFormat reported at the caller's place (file, line,
    // function); number changes only on success.
    template <typename Number, typename Parse>
    bool _readNumber(int32 token, Parse parse, Number& number, const char* file, int32 line, const char* function);
    // Reads the token's element, whose text may be absent: readText answers for the
    // text and becomes the result; an empty element calls readEmpty and is eNoError.
    template <typename ReadText, typename ReadEmpty>
    void _readTextElement(int32 token, ReadText readText, ReadEmpty readEmpty);
    // The next token, which must be the expected one.
    bool _expect(int32 token);
    // The next token, which must be text.
    bool _expectText();
    // The archive's result becomes eBadFormat with the "Error returned" line.
    void _failFormat(const char* file, int32 line, const char* function);
    bool _next();

    template <typename Payload>
    void _visit(Payload& value);

    QvAllocator* _allocator;
    QvResult _result;
    bool _reading = false;
    bool _frameDocument = false;
    QvXMLTextBuffer _text;
    QvXMLTokenizer _tokens;
    int32 _structDepth = 0;
};
