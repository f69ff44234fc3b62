#include "wizard/app/CommAgent/CommandLine.h"

#include <fstream>
#include <iterator>

namespace CommandLine {

namespace {

// UTF-8 takes at most 3 bytes per UTF-16 unit: reading this much shows whether the
// text passes the bound.
constexpr std::size_t kMaximumBytes = 3 * kMaximumLength + 1;

QvString makeProcessCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string bytes(kMaximumBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));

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
