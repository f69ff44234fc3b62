/*
 * Turns the two source words of a detection history into readable text: full names for the first
 * word, and a letter code for both words, with the second word's letters in lower case.
 */
#include "sockets/JInet/Interface/JDetectorsHistory.h"

#include <array>

namespace sockets::jinet {

namespace {

struct SourceText
{
    uint32 bit;
    const QvChar* name;
    const QvChar* letters;
};

// The table is listed in ascending bit order, which is the order in which names and letters come
// out; a bit that is not in the table is never printed.
constexpr std::array<SourceText, 14> kSources = {{
    {JDetectorsHistory::kIE, u"IE", u"I"},
    {JDetectorsHistory::kNetscape, u"Netscape", u"N"},
    {JDetectorsHistory::kRegistry, u"Registry", u"R"},
    {JDetectorsHistory::kDynamic, u"Dynamic", u"D"},
    {JDetectorsHistory::kIEScript, u"IE Script", u"Pi"},
    {JDetectorsHistory::kNetscapeScript, u"Netscape Script", u"Pn"},
    {JDetectorsHistory::kWpad, u"WPAD", u"W"},
    {JDetectorsHistory::kTransparent, u"Transparent", u"T"},
    {JDetectorsHistory::kUser, u"User", u"U"},
    {JDetectorsHistory::kWinCeConnectionManager, u"WinCE Connection Manager", u"C"},
    {JDetectorsHistory::kFirefox, u"Firefox", u"F"},
    {JDetectorsHistory::kFirefoxScript, u"Firefox Script", u"Pf"},
    {JDetectorsHistory::kSafari, u"Safari", u"S"},
    {JDetectorsHistory::kSafariScript, u"Safari Script", u"Ps"},
}};

QvString letterCode(uint32 word)
{
    // Only a zero word gives "_": a word holding nothing but bits above kSafariScript gives an
    // empty code.
    if (word == 0) return QvString(u"_");
    QvString code;
    for (const SourceText& source : kSources) {
        if ((word & source.bit) != 0) code += source.letters;
    }
    return code;
}

} // namespace

QvString JDetectorsHistory::toString() const
{
    if (_first == 0) return QvString(u"None");
    QvString text;
    for (const SourceText& source : kSources) {
        if ((_first & source.bit) == 0) continue;
        // The separator goes only between names, so 0x1001 gives "IE;Safari"; a word with only
        // unknown bits gives an empty text, not "None".
        if (text.getLength() != 0) text += u";";
        text += source.name;
    }
    return text;
}

QvString JDetectorsHistory::toCode() const
{
    QvString code = letterCode(_first);
    if (_second != 0) {
        QvString confirmed = letterCode(_second);
        confirmed.toLower();
        code += u";";
        code += confirmed;
    }
    return code;
}

} // namespace sockets::jinet
