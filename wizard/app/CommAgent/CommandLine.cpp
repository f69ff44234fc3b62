#include "wizard/app/CommAgent/CommandLine.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace CommandLine {

namespace {

// UTF-8 takes at most 3 bytes per UTF-16 unit: reading this much shows whether the
// text passes the bound.
constexpr std::size_t kMaximumBytes = 3 * kMaximumLength + 1;

// At most `limit` bytes of the stream, read a chunk at a time: the buffer grows
// with what there is, not to the bound (a start-up of its own would otherwise
// clear and fault in a hundred kilobytes for a command line of a few dozen bytes).
std::string readAtMost(std::istream& stream, std::size_t limit)
{
    std::string bytes;
    std::array<char, 4096> chunk;
    while (bytes.size() < limit) {
        stream.read(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), limit - bytes.size())));
        const std::streamsize got = stream.gcount();
        if (got <= 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

QvString makeProcessCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes = readAtMost(file, kMaximumBytes + 1);

    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        arguments.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return joinArguments(arguments);
}

bool isLeadingSpace(QvChar character)
{
    return character == u' ' || character == u'\t' || character == u'\r' || character == u'\n';
}

} // namespace

QvString joinArguments(const std::vector<std::string>& arguments)
{
    QvString text;
    if (arguments.empty()) return text;
    const QvString program(arguments.front().c_str());
    if (program.contains(u" ") == QvStatus::eYes) {
        text += u"\"";
        text += program;
        text += u"\"";
    } else {
        text += program;
    }
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        text += index == 1 ? u" " : u"&";
        text += QvString(arguments[index].c_str());
    }
    return text;
}

const QvString& processCommandLine()
{
    static const QvString text = makeProcessCommandLine();
    return text;
}

QvResult cutQueryText(const QvString& commandLine, QvString& query)
{
    const int32 length = static_cast<int32>(commandLine.getLength());
    if (commandLine.getLength() > kMaximumLength) {
        return QvResult::makeError(QvError::eTooLong, u"Command line longer than 32767 characters", QV_LOCATION);
    }
    bool quoted = false;
    int32 position = 0;
    for (; position < length; ++position) {
        const QvChar character = commandLine[position];
        if (character == u'"') quoted = !quoted;
        if (character == u' ' && !quoted) break;
    }
    // Blanks and quotes may alternate (`prog " a=1"`): both are skipped until neither
    // starts the query.
    while (position < length && (isLeadingSpace(commandLine[position]) || commandLine[position] == u'"')) {
        ++position;
    }
    int32 end = length;
    while (end > position && commandLine[end - 1] == u'"') --end;
    query = commandLine.substr(position, end - position);
    return QvResult(QvError::eNoError);
}

QvResult parse(const QvString& commandLine, QvQueryString& pairs)
{
    QvString query;
    const QvResult cut = cutQueryText(commandLine, query);
    if (cut.failed()) return QvResult::errorReturned(cut, QV_LOCATION);
    pairs.update(query, false);
    return cut;
}

} // namespace CommandLine
