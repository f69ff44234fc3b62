#include "wizard/app/ui/terminal/TerminalScreen.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/Utf8Encoding.h"

namespace ui::terminal {

namespace {

constexpr int kProgressCells = 30;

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
    const int span = std::max(1, control.progressMax - control.progressMin);
    const int filled = (control.progressPos - control.progressMin) * kProgressCells / span;
    return "[" + std::string(filled, '#') + std::string(kProgressCells - filled, '-') + "] " +
           std::to_string(control.progressPos) + " / " + std::to_string(control.progressMax);
}

void addControlLines(const ControlState& control, std::vector<std::string>& lines)
{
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
        lines.push_back(control.password ? "[" + std::string(24, '_') + "]" : "[" + text + "_]");
        break;
    case ControlKind::ProgressBar:
        lines.push_back(progressText(control));
        break;
    case ControlKind::ListView: {
        lines.push_back("  " + printableText(control.columnHeader));
        for (std::size_t row = 0; row < control.rows.size(); ++row) {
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
    const std::u16string plain = withoutMnemonic(text);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        char32_t c = plain[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < plain.size() && plain[i + 1] >= 0xDC00 && plain[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (plain[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = u'?';
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = u'?';
        std::uint8_t encoded[4];
        bytes.append(reinterpret_cast<const char*>(encoded), platform::text::encodeUtf8(c, encoded));
    }
    return bytes;
}

std::vector<std::string> controlLines(const DialogWindow& window, bool showFocus)
{
    std::vector<std::string> lines;
    for (const ControlState& control : window.controls()) {
        if (!control.visible) continue;
        const std::size_t first = lines.size();
        addControlLines(control, lines);
        const bool focused = showFocus && control.id == window.focusId();
        for (std::size_t i = first; i < lines.size(); ++i) {
            lines[i] = (focused && i == first ? "> " : "  ") + lines[i];
            if (!control.enabled && i == first) lines[i] += "  (disabled)";
        }
    }
    return lines;
}

std::vector<std::string> screenLines(WizardSheet* sheet, const std::vector<ModalDialog*>& dialogs,
                                     const ResourceTables& resources, TerminalFocus focus)
{
    std::vector<std::string> lines;
    if (sheet && sheet->isWindowVisible()) {
        lines.push_back("=== " + printableText(resources.string(sheet->captionId())) + " ===");
        WizardPage* page = sheet->currentPage();
        if (page && !page->isExterior()) {
            lines.push_back(printableText(resources.string(page->headerTitleId())));
            lines.push_back("  " + printableText(resources.string(page->headerSubtitleId())));
        }
        lines.emplace_back();
        if (page && page->isOpen()) {
            const bool pageHasFocus = dialogs.empty() && focus.button == 0;
            for (std::string& line : controlLines(page->window(), pageHasFocus)) lines.push_back(std::move(line));
        }
        lines.emplace_back();
        lines.push_back(buttonRow(*sheet, dialogs.empty() ? focus : TerminalFocus{}));
    }
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        if (!dialogs[i]->isOpen()) continue;
        lines.emplace_back();
        lines.push_back("+--- dialog ---");
        for (std::string& line : controlLines(dialogs[i]->window(), i + 1 == dialogs.size())) {
            lines.push_back("| " + line);
        }
        lines.push_back("+--------------");
    }
    lines.emplace_back();
    lines.push_back("Tab/arrows: move  Space: toggle  Enter: activate  Esc/Ctrl-C: cancel  Ctrl-Z: suspend");
    return lines;
}

}  // namespace ui::terminal
