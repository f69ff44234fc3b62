#pragma once
// The probe-server list that the gateway sends, one target a line:
//   127.0.0.5   ; lab printer
// The token is the first run of characters other than blank, tab and CR; only a
// dotted IPv4 address (digits and dots) other than 0.0.0.0 and 255.255.255.255 is
// taken. A comment starts at "#" or ";" and loses the following characters of
// " \t\r#;". Anything else on a line (a host name, a bad address) is skipped.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

struct WizProbeTarget
{
    QvString address;
    QvString name; // left empty by the parser
    QvString comment;
};

// The parser reads at most this many characters and keeps at most this many targets.
inline constexpr uint32 kMaxProbeListLength = 1u << 20;
inline constexpr std::size_t kMaxProbeTargets = 4096;

// targets = the list's targets. eNoError; eNotFound (2008) "No probe servers found"
// without a valid line; eTooLong (2033) for a longer text and eTooMany (2011) for
// more targets (targets is then empty).
QvResult parseProbeServerList(const QvString& text, std::vector<WizProbeTarget>& targets);
