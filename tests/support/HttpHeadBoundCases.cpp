/*
 * Builds the HTTP replies that probe the client's bound on a response head. fillerLine makes one
 * header line of an exact byte count, httpFillerLines packs such lines to an exact total, and
 * headOfSize wraps them in the status line, an empty-body header and the blank line to hit a head
 * size exactly. httpHeadBoundCases combines these into the named cases.
 */
#include "tests/support/HttpHeadBoundCases.h"

namespace qvtest {

namespace {

const std::string kStatusLine = "HTTP/1.1 200 OK\r\n";
const std::string kEmptyBody = "Content-Length: 0\r\n";

std::string fillerLine(std::size_t index, std::size_t size, const std::string& namePrefix)
{
    std::string line = namePrefix + std::to_string(index) + ": ";
    // size must cover the name, ": " and "\r\n"; for example index 3 and size 100 give
    // "X-Filler-3: ", 86 'a' and the line end.
    line.append(size - line.size() - 2, 'a');
    return line + "\r\n";
}

// A whole head of exactly size bytes.
std::string headOfSize(std::size_t size)
{
    // 17 bytes of status line, 19 of Content-Length and 2 of blank line, so a 65536-byte head gets
    // 65498 bytes of filler.
    const std::size_t fixed = kStatusLine.size() + kEmptyBody.size() + 2;
    return kStatusLine + kEmptyBody + httpFillerLines(size - fixed) + "\r\n";
}

} // namespace

std::string httpFillerLines(std::size_t size, const std::string& namePrefix)
{
    std::string lines;
    std::size_t index = 0;
    // Stopping below 200 leaves a rest of 0 or 100 to 199, split into two lines of at least 50
    // bytes each, long enough for the name; 65498 gives 653 lines of 100 and then 99 and 99.
    while (size >= 200) {
        lines += fillerLine(index++, 100, namePrefix);
        size -= 100;
    }
    if (size > 0) {
        lines += fillerLine(index++, size / 2, namePrefix);
        lines += fillerLine(index++, size - size / 2, namePrefix);
    }
    return lines;
}

std::vector<HttpHeadBoundCase> httpHeadBoundCases()
{
    // 1000 filler lines, 100000 bytes in all, past the bound.
    const std::string manyLines = kStatusLine + httpFillerLines(1000 * 100) + kEmptyBody + "\r\n";
    std::string folded = kStatusLine + "X-Folded: a\r\n";
    // Each continuation line is 83 bytes, so 1000 of them fold one header over about 83000 bytes.
    const std::string continuation = " " + std::string(80, 'b') + "\r\n";
    for (int line = 0; line < 1000; ++line) folded += continuation;
    folded += kEmptyBody + "\r\n";
    return {
        {"JustWithinTheBound", {headOfSize(kHttpHeadBound)}, true},
        {"JustWithinTheBoundInPieces", {headOfSize(kHttpHeadBound), 4000}, true},
        {"JustPastTheBound", {headOfSize(kHttpHeadBound + 1)}, false},
        {"ManyLines", {manyLines}, false},
        {"ManyLinesInPieces", {manyLines, 4000}, false},
        {"OneHeaderFoldedOverManyLines", {folded}, false},
        {"EndlessLines", {kStatusLine, 0, fillerLine(0, 95, "X-Endless-")}, false},
        {"EndlessContinuationLines", {kStatusLine + "X-Folded: a\r\n", 0, continuation}, false},
        {"OneLineWithoutEnd", {kStatusLine, 0, "X-Endless: a\r"}, false},
    };
}

} // namespace qvtest
