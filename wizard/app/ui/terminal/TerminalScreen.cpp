/*
 * Turns the sheet, its current page and the open dialogs into lines of UTF-8 text, then fits them
 * to a terminal. screenParts builds the head, body and foot from each visible control through
 * addControlLines and controlLines, passing texts through printableText. screenLines joins the
 * parts unchanged. fitToTerminal wraps every line with wrappedLine and, on a short terminal, keeps
 * the head and foot whole and scrolls the body to the line that controlLines marked with "> ".
 */
#include "wizard/app/ui/terminal/TerminalScreen.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/Utf8Encoding.h"

namespace ui::terminal {

namespace {

// The bar's width in cells, whatever the range: a full bar is 30 '#' characters.
constexpr int kProgressCells = 30;

// Only the first "<a>" and the first "</a>" are replaced, by "<" and ">", before the text is made
// printable: "See <a>terms</a>" shows as "See <terms>".
std::string linkText(const std::u16string& text)
{
    std::u16string shown = text;
    for (const auto& [tag, mark] : {std::pair{u"<a>", u"<"}, std::pair{u"</a>", u">"}}) {
        const std::size_t at = shown.find(tag);
        if (at != std::u16string::npos) shown.replace(at, std::char_traits<char16_t>::length(tag), mark);
    }
    return printableText(shown);
}

std::string progressText(const ControlState& control)
{
    // A range of zero or less counts as 1, so the division below never divides by zero.
    const int span = std::max(1, control.progressMax - control.progressMin);
    // Cells are filled in proportion and rounded down: min 0, max 200, pos 50 gives 50 * 30 / 200
    // = 7 '#' and 23 '-', followed by "50 / 200".
    const int filled = (control.progressPos - control.progressMin) * kProgressCells / span;
    return "[" + std::string(filled, '#') + std::string(kProgressCells - filled, '-') + "] " +
           std::to_string(control.progressPos) + " / " + std::to_string(control.progressMax);
}

void addControlLines(const ControlState& control, std::vector<std::string>& lines)
{
    // Made printable once for the cases that show the plain text; the list and link cases convert
    // their own texts.
    const std::string text = printableText(control.text);
    switch (control.kind) {
    case ControlKind::Label:
        lines.push_back(text);
        break;
    case ControlKind::TitleLabel:
        lines.push_back("** " + text + " **");
        break;
    case ControlKind::CheckBox:
        lines.push_back(std::string(control.checked ? "[x] " : "[ ] ") + text);
        break;
    case ControlKind::RadioButton:
        lines.push_back(std::string(control.checked ? "(*) " : "( ) ") + text);
        break;
    case ControlKind::CommandLink:
        lines.push_back("-> " + text);
        if (!control.note.empty()) lines.push_back("   " + printableText(control.note));
        break;
    case ControlKind::PushButton:
        lines.push_back("[ " + text + " ]");
        break;
    case ControlKind::Edit:
        // A password edit always shows 24 underscores, so neither its text nor its length reaches
        // the screen; any other edit shows its text with a trailing '_' as the cursor.
        lines.push_back(control.password ? "[" + std::string(24, '_') + "]" : "[" + text + "_]");
        break;
    case ControlKind::ProgressBar:
        lines.push_back(progressText(control));
        break;
    case ControlKind::ListView: {
        // The column header is indented like an unselected row, so the header and the rows line up
        // past the "* " mark.
        lines.push_back("  " + printableText(control.columnHeader));
        for (std::size_t row = 0; row < control.rows.size(); ++row) {
            // A selectedRow that matches no row, such as -1, marks none.
            const bool selected = static_cast<int>(row) == control.selectedRow;
            lines.push_back((selected ? "* " : "  ") + printableText(control.rows[row]));
        }
        break;
    }
    case ControlKind::Link:
        lines.push_back(linkText(control.text));
        break;
    case ControlKind::Bitmap:
        lines.push_back("(!)");
        break;
    case ControlKind::GroupBox:
        lines.push_back("-- " + text + " --");
        break;
    }
}

// Buttons come in the fixed order Back, Next, Finish, Cancel. A hidden one takes no room, a
// disabled one is shown in parentheses, and the focused one gets a leading '>' in place of a
// blank.
std::string buttonRow(const WizardSheet& sheet, TerminalFocus focus)
{
    std::string row;
    for (const WizardButton button : {kButtonBack, kButtonNext, kButtonFinish, kButtonCancel}) {
        if (!sheet.isShown(button)) continue;
        const std::string text = printableText(sheet.buttonText(button));
        const std::string marked = sheet.isEnabled(button) ? "[ " + text + " ]" : "( " + text + " : disabled )";
        row += (focus.button == button ? ">" : " ") + marked + " ";
    }
    return row;
}

}  // namespace

std::string printableText(const std::u16string& text)
{
    std::string bytes;
    // Mnemonic marks are removed first, so the surrogate and control checks below see only the
    // shown text.
    const std::u16string plain = withoutMnemonic(text);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        char32_t c = plain[i];
        // A high surrogate followed by a low one is joined into one code point, and i skips the
        // low half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < plain.size() && plain[i + 1] >= 0xDC00 && plain[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (plain[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = u'?';
        }
        // C0 controls (below 0x20), DEL and the C1 range 0x80..0x9F become '?', so no escape
        // sequence from a text can reach the terminal.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = u'?';
        std::uint8_t encoded[4];
        // encodeUtf8 returns how many of the four bytes it wrote, and only those bytes are
        // appended.
        bytes.append(reinterpret_cast<const char*>(encoded), platform::text::encodeUtf8(c, encoded));
    }
    return bytes;
}

std::vector<std::string> controlLines(const DialogWindow& window, bool showFocus)
{
    std::vector<std::string> lines;
    for (const ControlState& control : window.controls()) {
        // Hidden controls add no lines, not even blank ones.
        if (!control.visible) continue;
        const std::size_t first = lines.size();
        addControlLines(control, lines);
        const bool focused = showFocus && control.id == window.focusId();
        for (std::size_t i = first; i < lines.size(); ++i) {
            // Only a control's first line carries the "> " mark; its further lines (a command
            // link's note, list rows) get two blanks instead.
            lines[i] = (focused && i == first ? "> " : "  ") + lines[i];
            // The disabled note also goes on the first line only.
            if (!control.enabled && i == first) lines[i] += "  (disabled)";
        }
    }
    return lines;
}

ScreenParts screenParts(WizardSheet* sheet, const std::vector<ModalDialog*>& dialogs, const ResourceTables& resources,
                        TerminalFocus focus)
{
    ScreenParts parts;
    // With no sheet, or a hidden one, the head and body stay empty and the foot holds only the
    // dialogs and the key line.
    if (sheet && sheet->isWindowVisible()) {
        parts.head.push_back("=== " + printableText(resources.string(sheet->captionId())) + " ===");
        WizardPage* page = sheet->currentPage();
        // An exterior page gets no header title or subtitle, only the caption and a blank line.
        if (page && !page->isExterior()) {
            parts.head.push_back(printableText(resources.string(page->headerTitleId())));
            parts.head.push_back("  " + printableText(resources.string(page->headerSubtitleId())));
        }
        parts.head.emplace_back();
        if (page && page->isOpen()) {
            // The page shows its focus only when no dialog is open and the focus is not on a
            // wizard button. The button row likewise gets an empty focus while a dialog is open,
            // so at most one place is marked.
            const bool pageHasFocus = dialogs.empty() && focus.button == 0;
            parts.body = controlLines(page->window(), pageHasFocus);
        }
        parts.foot.emplace_back();
        parts.foot.push_back(buttonRow(*sheet, dialogs.empty() ? focus : TerminalFocus{}));
    }
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        if (!dialogs[i]->isOpen()) continue;
        parts.foot.emplace_back();
        parts.foot.push_back("+--- dialog ---");
        // Only the last dialog in the list shows its focus. Closed dialogs are skipped, so when
        // the last one is closed no dialog is marked.
        for (std::string& line : controlLines(dialogs[i]->window(), i + 1 == dialogs.size())) {
            parts.foot.push_back("| " + line);
        }
        parts.foot.push_back("+--------------");
    }
    parts.foot.emplace_back();
    parts.foot.push_back("Tab/arrows: move  Space: toggle  Enter: activate  Esc/Ctrl-C: cancel  Ctrl-Z: suspend");
    return parts;
}

std::vector<std::string> screenLines(WizardSheet* sheet, const std::vector<ModalDialog*>& dialogs,
                                     const ResourceTables& resources, TerminalFocus focus)
{
    ScreenParts parts = screenParts(sheet, dialogs, resources, focus);
    // Joins the parts without wrapping or trimming; fitToTerminal is the form to use for a
    // terminal of known size.
    std::vector<std::string> lines = std::move(parts.head);
    lines.insert(lines.end(), parts.body.begin(), parts.body.end());
    lines.insert(lines.end(), parts.foot.begin(), parts.foot.end());
    return lines;
}

std::vector<std::string> wrappedLine(const std::string& line, std::size_t columns)
{
    // Byte offsets of the code points.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Any byte not of the form 10xxxxxx starts a code point. starts.size() is therefore the
        // count of code points, and columns are counted in code points, not display width.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    // columns == 0 means no wrapping, and a line that fits is returned unchanged.
    if (columns == 0 || starts.size() <= columns) return {line};
    // Further lines start as the first one does, without its focus mark: under
    // a control's text, or inside a dialog's frame.
    std::string indent = line.substr(0, std::min(line.find_first_not_of(" >|"), line.size()));
    std::replace(indent.begin(), indent.end(), '>', ' ');
    // An indent of half the width or more is dropped, which keeps room for text on continued
    // lines: at 10 columns an indent of 5 goes, while one of 4 stays.
    if (indent.size() >= columns / 2) indent.clear();

    std::vector<std::string> lines;
    std::size_t first = 0;  // code point index where the current line's text starts
    while (first < starts.size()) {
        // room is at least 1 because the indent is under half the columns, so every pass moves
        // first forward.
        const std::size_t room = columns - (lines.empty() ? 0 : indent.size());
        std::size_t end = std::min(starts.size(), first + room);
        if (end < starts.size()) {
            // Break at the last blank that fits, when the line holds one past its indentation.
            for (std::size_t cut = end; cut > first + 1; --cut) {
                if (line[starts[cut]] == ' ') {
                    end = cut;
                    break;
                }
            }
        }
        const std::size_t from = starts[first];
        const std::size_t to = end < starts.size() ? starts[end] : line.size();
        lines.push_back((lines.empty() ? std::string() : indent) + line.substr(from, to - from));
        first = end;
        while (first < starts.size() && line[starts[first]] == ' ') ++first;  // blanks at a break go
    }
    return lines;
}

std::vector<std::string> fitToTerminal(const ScreenParts& parts, std::size_t columns, std::size_t rows)
{
    const auto wrapAll = [columns](const std::vector<std::string>& part, std::size_t* focusedFirst,
                                   std::size_t* focusedLast) {
        std::vector<std::string> lines;
        for (const std::string& line : part) {
            const std::vector<std::string> pieces = wrappedLine(line, columns);
            // The mark is looked for on the unwrapped line, and all of its pieces form the span to
            // keep in view. A later marked line replaces an earlier one.
            if (focusedFirst && line.compare(0, 2, "> ") == 0) {
                *focusedFirst = lines.size();
                *focusedLast = lines.size() + pieces.size() - 1;
            }
            lines.insert(lines.end(), pieces.begin(), pieces.end());
        }
        return lines;
    };
    // npos means the body has no line starting with "> ", so the body is shown from its start.
    std::size_t focusedFirst = std::string::npos;
    std::size_t focusedLast = std::string::npos;
    std::vector<std::string> lines = wrapAll(parts.head, nullptr, nullptr);
    const std::vector<std::string> body = wrapAll(parts.body, &focusedFirst, &focusedLast);
    const std::vector<std::string> foot = wrapAll(parts.foot, nullptr, nullptr);

    std::size_t shown = body.size();
    std::size_t start = 0;
    if (lines.size() + body.size() + foot.size() > rows) {
        const std::size_t fixed = lines.size() + foot.size();
        // The head and foot are never cut. When they alone fill the rows the body still shows one
        // line, so the result can be taller than rows.
        shown = std::min(body.size(), fixed < rows ? rows - fixed : std::size_t{1});
        // Scrolls only when the focused span ends below the window. start puts the span's last
        // line at the bottom, or its first line at the top when the span is taller than the
        // window: with 10 lines shown, span 14..15 gives min(6, 14) = 6, and span 14..30 gives 14.
        if (focusedFirst != std::string::npos && focusedLast >= shown) {
            start = std::min(focusedLast + 1 - shown, focusedFirst);
        }
    }
    // start + shown never exceeds body.size(): shown is at most body.size(), and start + shown is
    // at most focusedLast + 1.
    lines.insert(lines.end(), body.begin() + static_cast<std::ptrdiff_t>(start),
                 body.begin() + static_cast<std::ptrdiff_t>(start + shown));
    lines.insert(lines.end(), foot.begin(), foot.end());
    return lines;
}

}  // namespace ui::terminal
