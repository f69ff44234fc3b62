#pragma once
// Answers that test how much of a response head (status line, header and
// continuation lines with their line ends) the HTTP client keeps: heads just within
// and just past its 64 KiB bound, many lines, one header folded over many lines, and
// peers that send lines without end, at once or in pieces. Each answer starts
// "HTTP/1.1 200 OK"; those that pass announce an empty body.

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/ScriptedHttpServer.h"

namespace qvtest {

inline constexpr std::size_t kHttpHeadBound = 64 * 1024;

struct HttpHeadBoundCase
{
    const char* name;
    ScriptedHttpReply reply;
    bool passes;
};

// Header lines of about 100 bytes ("X-Filler-<n>: aaa...\r\n"), exactly size bytes.
std::string httpFillerLines(std::size_t size, const std::string& namePrefix = "X-Filler-");

std::vector<HttpHeadBoundCase> httpHeadBoundCases();

} // namespace qvtest
