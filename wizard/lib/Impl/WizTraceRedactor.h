#pragma once
// Keeps credentials out of the socket trace. Bytes of one direction of one socket
// pass through in order, in calls of any size; what comes out is the same stream
// except that the value of an "Authorization" or "Proxy-Authorization" header
// (after its scheme word) and the token of an NTLM, Negotiate or Kerberos
// "WWW-Authenticate" or "Proxy-Authenticate" header are replaced by kMarker.
// Header names are matched without regard to letter case at the start of a line,
// so a header split over several calls is still caught.
//
// The state is a few bounded buffers: what a call keeps never grows with the data.

#include <string>
#include <string_view>

#include "runtime/Shared/Code/QvTypes.h"

class WizTraceRedactor
{
public:
    static constexpr std::string_view kMarker = "<credentials removed>";
    // A header name or scheme word longer than this is no header we look for.
    static constexpr std::size_t kMaxNameLength = 64;

    // Appends the shown form of the bytes to out.
    void pass(const uint8* bytes, uint32 count, std::string& out);

private:
    enum class State
    {
        eLineStart,      // collecting a header name
        eBeforeScheme,   // blanks after the colon of a watched header
        eScheme,         // the scheme word (held back for a credentials header)
        eSecret,         // dropped until the line ends
        eOtherLine,      // passed until the line ends
    };
    enum class Watch
    {
        eWholeValue,     // Authorization, Proxy-Authorization
        eTokenOfScheme,  // WWW-Authenticate, Proxy-Authenticate
    };

    void _lineEnded();
    void _passByte(char byte, std::string& out);
    void _endScheme(char blank, std::string& out);

    State _state = State::eLineStart;
    Watch _watch = Watch::eWholeValue;
    std::string _name;
    std::string _scheme;
};
