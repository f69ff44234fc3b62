/*
 * Splits the gateway's probe-server text at each LF and passes every line to parseLine, which
 * appends at most one target per line. Each line is trimmed of trailing blanks and split at its
 * first "#" or ";" into text and comment. Its first token is kept only when it consists of digits
 * and dots, parses as IPv4 and is neither all-zero nor all-ones. The length limit is checked on
 * the whole text before parsing, and the target limit after every line.
 */
#include "wizard/lib/Impl/WizProbeListParser.h"

#include <string_view>

#include "sockets/JScheduler/JDnsUtil.h"

namespace {

constexpr std::u16string_view kBlanks = u" \t\r";
constexpr std::u16string_view kCommentLead = u" \t\r#;";

// Takes the target of one line, if it has one.
void parseLine(std::u16string_view line, std::vector<WizProbeTarget>& targets)
{
    const std::size_t end = line.find_last_not_of(kBlanks);
    // A line of only blanks becomes empty here and adds no target.
    line = end == std::u16string_view::npos ? std::u16string_view() : line.substr(0, end + 1);
    std::u16string_view comment;
    const std::size_t commentStart = line.find_first_of(u"#;");
    if (commentStart != std::u16string_view::npos) {
        // Leading blanks, tabs, CRs and further "#" or ";" are skipped, so "; ;  lab printer"
        // gives the comment "lab printer".
        const std::size_t textStart = line.find_first_not_of(kCommentLead, commentStart + 1);
        if (textStart != std::u16string_view::npos) comment = line.substr(textStart);
        line = line.substr(0, commentStart);
    }
    const std::size_t tokenStart = line.find_first_not_of(kBlanks);
    if (tokenStart == std::u16string_view::npos) return;
    const std::size_t tokenEnd = line.find_first_of(kBlanks, tokenStart);
    const std::u16string_view token = line.substr(tokenStart, tokenEnd == std::u16string_view::npos
                                                                  ? std::u16string_view::npos
                                                                  : tokenEnd - tokenStart);
    if (token.find_first_not_of(u"0123456789.") != std::u16string_view::npos) return;
    const QvString address(std::u16string(token).c_str());
    sockets::jscheduler::Ipv4Address value = 0;
    if (sockets::jscheduler::JDnsUtil::parseIpv4Address(address, value).failed()) return;
    if (value == 0 || value == 0xFFFFFFFFu) return;
    targets.push_back({address, QvString(), QvString(std::u16string(comment).c_str())});
}

} // namespace

QvResult parseProbeServerList(const QvString& text, std::vector<WizProbeTarget>& targets)
{
    targets.clear();
    if (text.getLength() > kMaxProbeListLength)
        return QvResult::makeError(QvError::eTooLong, u"Probe server list too long", QV_LOCATION);
    const std::u16string_view all(text.getText(), text.getLength());
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t lineEnd = all.find(u'\n', start);
        const std::size_t stop = lineEnd == std::u16string_view::npos ? all.size() : lineEnd;
        parseLine(all.substr(start, stop - start), targets);
        // Checked after every line, so the first target past kMaxProbeTargets clears the list and
        // fails the whole parse.
        if (targets.size() > kMaxProbeTargets) {
            targets.clear();
            return QvResult::makeError(QvError::eTooMany, u"Too many probe servers", QV_LOCATION);
        }
        // Moves past the LF; a text that ends in LF stops here without parsing an extra empty
        // line.
        start = stop + 1;
    }
    if (targets.empty()) return QvResult::makeError(QvError::eNotFound, u"No probe servers found", QV_LOCATION);
    return QvResult(QvError::eNoError);
}
