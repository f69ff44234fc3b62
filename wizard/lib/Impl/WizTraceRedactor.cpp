/*
 * Runs a per-byte state machine. At each line's start it collects a header name until the colon. A
 * watched header then passes its blanks and holds back the scheme word, and afterwards either
 * emits the marker and drops the rest of the line or passes the line through. The state lives in
 * the object between pass calls, so a header split anywhere across calls comes out as it would in
 * one call. _name and _scheme never grow past kMaxNameLength.
 */
#include "wizard/lib/Impl/WizTraceRedactor.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool sameLetters(std::string_view left, std::string_view right)
{
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               // Each byte is cast to unsigned char first, because tolower on a negative char is
               // undefined.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool isLineEnd(char byte)
{
    return byte == '\r' || byte == '\n';
}

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

bool isTokenScheme(std::string_view scheme)
{
    constexpr std::array<std::string_view, 3> kSchemes{"NTLM", "Negotiate", "Kerberos"};
    // The match ignores case, so "ntlm" and "negotiate" count too.
    return std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view known) { return sameLetters(scheme, known); });
}

} // namespace

void WizTraceRedactor::pass(const uint8* bytes, uint32 count, std::string& out)
{
    for (uint32 index = 0; index < count; ++index) _passByte(static_cast<char>(bytes[index]), out);
}

void WizTraceRedactor::_lineEnded()
{
    // _watch is left as it is; the next watched header's colon sets it again before it is read.
    _state = State::eLineStart;
    _name.clear();
    _scheme.clear();
}

void WizTraceRedactor::_endScheme(char blank, std::string& out)
{
    out += _scheme;
    out += blank;
    // For Authorization the marker follows any scheme word: "Basic abc" comes out as "Basic
    // <credentials removed>". For WWW-Authenticate only the token schemes hide what follows, so
    // "Basic realm=x" passes unchanged.
    if (_watch == Watch::eWholeValue || isTokenScheme(_scheme)) {
        out += kMarker;
        _state = State::eSecret;
    } else {
        _state = State::eOtherLine;
    }
    _scheme.clear();
}

void WizTraceRedactor::_passByte(char byte, std::string& out)
{
    switch (_state) {
    case State::eLineStart:
        out += byte;
        // A line whose name passes kMaxNameLength, or that ends before any colon, is never a
        // watched header.
        if (isLineEnd(byte)) {
            _lineEnded();
        } else if (byte == ':') {
            if (sameLetters(_name, "Authorization") || sameLetters(_name, "Proxy-Authorization")) {
                _watch = Watch::eWholeValue;
                _state = State::eBeforeScheme;
            } else if (sameLetters(_name, "WWW-Authenticate") || sameLetters(_name, "Proxy-Authenticate")) {
                _watch = Watch::eTokenOfScheme;
                _state = State::eBeforeScheme;
            } else {
                _state = State::eOtherLine;
            }
        } else if (_name.size() < kMaxNameLength) {
            _name += byte;
        } else {
            _state = State::eOtherLine;
        }
        return;
    case State::eBeforeScheme:
        if (isLineEnd(byte)) {
            out += byte;
            _lineEnded();
        } else if (isBlank(byte)) {
            out += byte;
        } else {
            // The first non-blank byte starts the scheme word; it is held in _scheme and not
            // written yet.
            _scheme = byte;
            _state = State::eScheme;
        }
        return;
    case State::eScheme:
        if (isBlank(byte)) {
            _endScheme(byte, out);
        } else if (isLineEnd(byte)) {
            // A value without a scheme word: a bare credentials value is hidden whole.
            out += _watch == Watch::eWholeValue ? std::string(kMarker) : _scheme;
            out += byte;
            _lineEnded();
        } else if (_scheme.size() < kMaxNameLength) {
            _scheme += byte;
        } else if (_watch == Watch::eWholeValue) {
            out += kMarker;
            _scheme.clear();
            _state = State::eSecret;
        } else {
            out += _scheme;
            out += byte;
            _scheme.clear();
            _state = State::eOtherLine;
        }
        return;
    case State::eSecret:
        // Bytes of the secret are dropped; only the line end is passed, so the dump keeps its
        // lines.
        if (isLineEnd(byte)) {
            out += byte;
            _lineEnded();
        }
        return;
    case State::eOtherLine:
        out += byte;
        // Only '\n' restarts header matching here, so a lone '\r' leaves the line going on. In the
        // other states either byte ends the line.
        if (byte == '\n') _lineEnded();
        return;
    }
}
