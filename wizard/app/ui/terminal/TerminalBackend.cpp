/*
 * Drives the wizard on a terminal. tryStart takes raw mode and a non-blocking wake pipe. pumpUntil
 * dispatches loop work, redraws the whole screen when invalidated or woken, then polls the pipe
 * and the input with a timeout from the next timer or the Escape wait. Decoded keys go to the
 * topmost open dialog, or else to the sheet's current page. Focus on a sheet button lives in
 * _focus beside the page's own focus and is reset when the page changes. The resize handler and
 * wake both write to the pipe, and loopShutDown puts the handler and the terminal back once.
 */
#include "wizard/app/ui/terminal/TerminalBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/WizardSheet.h"

namespace ui::terminal {

namespace {

// A key sequence that stops half-way (a lone Escape) is taken as it stands
// after this long without more input.
constexpr int kEscapeWaitMilliseconds = 40;

// Read by the resize handler without a lock. -1 means no pipe, so the handler writes nothing.
std::atomic<int> gResizeWakeFd{-1};

// Only write is called here. The pipe is non-blocking, so a full pipe drops the byte instead of
// stalling the handler, and a byte is already waiting then.
void onWindowResized(int)
{
    const int fd = gResizeWakeFd.load();
    if (fd >= 0) {
        const char byte = 'r';
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
}

// One stop of the sheet's focus ring: a page control (button 0) or a sheet button (controlId 0).
struct RingEntry {
    int controlId = 0;
    WizardButton button = WizardButton(0);
};

// Example: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
// 0xDE00. The decoder's Text keys are at most U+10FFFF and never surrogates.
std::u16string utf16Of(char32_t c)
{
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

// Columns and rows; 80 x 24 when the terminal does not say.
std::pair<std::size_t, std::size_t> terminalSize(int fd)
{
    winsize size{};
    // A reported size of zero columns or rows counts as unknown, like a failed ioctl.
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {80, 24};
    return {size.ws_col, size.ws_row};
}

// The line cut to the width, counting code points (each one column here).
std::string fitted(const std::string& line, std::size_t columns)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Counts only lead bytes, so a cut never splits a character. Example: "héllo" cut to 3
        // stops at the second 'l' and gives "hél".
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && seen++ == columns) return line.substr(0, i);
    }
    return line;
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::tryStart()
{
    // Checked before the pipe is made, so nothing is opened when there is no terminal.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
    int pipeEnds[2];
    // Non-blocking, so neither wake nor the handler ever blocks on a full pipe, and the drain loop
    // in pumpUntil ends once the pipe is empty.
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
    std::unique_ptr<RawTerminalMode> mode = RawTerminalMode::enter(STDIN_FILENO, STDOUT_FILENO);
    // Without raw mode there is no backend, and the pipe is closed again.
    if (!mode) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return nullptr;
    }
    return std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(mode), pipeEnds[0], pipeEnds[1]));
}

TerminalBackend::TerminalBackend(std::unique_ptr<RawTerminalMode> mode, int wakeRead, int wakeWrite)
    : _mode(std::move(mode)),
      _wakeRead(wakeRead),
      _wakeWrite(wakeWrite),
      _signals(std::make_unique<TerminalSignals>(wakeWrite))
{
    // The descriptor is published before the handler is installed, so the first resize already
    // finds it.
    gResizeWakeFd = _wakeWrite;
    struct sigaction action {};
    action.sa_handler = onWindowResized;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, nullptr);
}

TerminalBackend::~TerminalBackend()
{
    // The handler and the global are reset before the pipe closes, so the handler never writes to
    // a closed or reused descriptor.
    loopShutDown();
    ::close(_wakeRead);
    ::close(_wakeWrite);
}

void TerminalBackend::loopShutDown()
{
    // _mode is null after the first call, so shutting down twice does nothing.
    if (!_mode) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, nullptr);
    gResizeWakeFd = -1;
    _signals.reset();
    // From here on _write and pumpUntil return without touching the terminal.
    _mode.reset();  // the terminal as it was
}

void TerminalBackend::wake()
{
    // Any byte will do: the loop only drains the pipe and redraws.
    const char byte = 'w';
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t ignored = ::write(_wakeWrite, &byte, 1);
}

void TerminalBackend::beep()
{
    _write("\a");
}

void TerminalBackend::_write(const std::string& bytes)
{
    if (!_mode) return;  // the terminal is no longer ours
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried. Zero or any other error abandons the rest of the
        // output.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void TerminalBackend::_redraw(UiLoop& loop)
{
    WizardSheet* sheet = loop.activeSheet();
    const WindowId page = sheet && sheet->currentPage() ? sheet->currentPage()->windowId() : 0;
    // Focus is reset when the page changes or when the focused sheet button is disabled or hidden,
    // so Enter never presses a button that cannot act.
    if (page != _focusWindow ||
        (sheet && _focus.button != 0 && (!sheet->isEnabled(_focus.button) || !sheet->isShown(_focus.button)))) {
        _focus = {};
        _focusWindow = page;
    }
    // The size is asked on every redraw, so a resize needs no stored state, only a redraw.
    const auto [columns, rows] = terminalSize(STDOUT_FILENO);
    std::string screen = "\x1B[H\x1B[2J";
    const std::vector<std::string> lines =
        fitToTerminal(screenParts(sheet, loop.openDialogs(), loop.resources(), _focus), columns, rows);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // No line break after the last line: a full screen would scroll its first line away.
        if (i > 0) screen += "\r\n";
        screen += fitted(lines[i], columns);
    }
    _write(screen);
}

void TerminalBackend::pumpUntil(UiLoop& loop, const std::function<bool()>& done)
{
    // After shutdown there is no terminal to read, so the pump returns at once.
    if (!_mode) return;
    // The first pass draws even if nothing was invalidated.
    bool redrawWanted = true;
    for (;;) {
        loop.dispatch();
        if (loop.takeInvalidated() || redrawWanted) _redraw(loop);
        redrawWanted = false;
        if (done()) return;

        int timeout = -1;
        if (const auto due = loop.nextTimerDue()) {
            // Example: a timer due in 250 ms waits 250, an overdue one gives 0, and the wait is
            // capped at 60000. With no timer, -1 waits without limit.
            timeout = static_cast<int>(std::clamp<std::int64_t>((*due - loop.now()).count(), 0, 60000));
        }
        // A pending Escape shortens the wait to 40 ms, so a lone Escape is settled soon after
        // typing stops.
        if (_decoder.hasPending() && (timeout < 0 || timeout > kEscapeWaitMilliseconds)) timeout = kEscapeWaitMilliseconds;

        pollfd watched[2] = {{_wakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // Once the input has closed, only the pipe is watched, so a hung-up input cannot wake the
        // poll over and over.
        const int ready = ::poll(watched, _inputClosed ? 1 : 2, timeout);
        if (ready < 0) continue;  // EINTR (a resize): the loop redraws below
        if (watched[0].revents & POLLIN) {
            char drained[64];
            // Every byte is drained, so several wakes cost a single redraw.
            while (::read(_wakeRead, drained, sizeof drained) > 0) {
            }
            redrawWanted = true;  // a resize or queued work; the redraw is cheap
        }
        std::vector<Key> keys;
        // A hang-up or error is read too, so the read below reports the end of input.
        if (!_inputClosed && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char bytes[256];
            const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (got > 0) {
                _decoder.feed(std::string_view(bytes, static_cast<std::size_t>(got)), keys);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The terminal went away: nobody can answer, so the windows are cancelled.
                _inputClosed = true;
                // This Escape cancels the topmost dialog or the sheet through the normal key path.
                keys.push_back({KeyKind::Escape});
            }
        } else if (ready == 0 && _decoder.hasPending()) {
            _decoder.flush(keys);
        }
        for (const Key& key : keys) _handleKey(loop, key);
        // Checked after the keys of this pass have been handled.
        if (_signals->takeCancelRequest()) _cancelEverything(loop);
    }
}

void TerminalBackend::_cancelEverything(UiLoop& loop)
{
    // Ending a dialog takes it off the list only when its own pump returns.
    const std::vector<ModalDialog*> dialogs = loop.openDialogs();
    // Closes dialogs from the topmost down. Dialogs already ended are skipped inside
    // _handleDialogKey.
    for (auto dialog = dialogs.rbegin(); dialog != dialogs.rend(); ++dialog) {
        _handleDialogKey(**dialog, {KeyKind::Escape});
    }
    if (WizardSheet* sheet = loop.activeSheet()) sheet->closeWindow();
    loop.invalidate();
}

void TerminalBackend::_handleKey(UiLoop& loop, const Key& key)
{
    WizardSheet* sheet = loop.activeSheet();
    const WindowId page = sheet && sheet->currentPage() ? sheet->currentPage()->windowId() : 0;
    if (page != _focusWindow) {
        _focus = {};
        _focusWindow = page;
    }
    // Suspend comes before any window gets the key. The redraw fills the alternate screen again on
    // return.
    if (key.kind == KeyKind::Suspend) {
        if (_mode) _mode->suspend();
        _redraw(loop);
        return;
    }
    // While any dialog is open, only the topmost one gets keys, and the sheet gets none.
    if (!loop.openDialogs().empty()) {
        _handleDialogKey(*loop.openDialogs().back(), key);
    } else if (sheet) {
        _handleSheetKey(*sheet, key);
    }
    // Every key asks for a redraw on the next pass.
    loop.invalidate();
}

void TerminalBackend::_handleDialogKey(ModalDialog& dialog, const Key& key)
{
    if (!dialog.isOpen()) return;
    DialogWindow& window = dialog.window();
    const ControlState* focused = window.control(window.focusId());
    switch (key.kind) {
    case KeyKind::Tab:
    case KeyKind::Down:
    case KeyKind::Right:
        window.moveFocus(true);
        break;
    case KeyKind::ShiftTab:
    case KeyKind::Up:
    case KeyKind::Left:
        window.moveFocus(false);
        break;
    case KeyKind::Escape:
    case KeyKind::Interrupt:
        // Clicking the dialog's Cancel lets its own handling run. A dialog without one just ends
        // with kIdCancel.
        if (window.control(kIdCancel)) dialog.clickControl(kIdCancel);
        else dialog.endDialog(kIdCancel);
        break;
    case KeyKind::Suspend:
        break;
    case KeyKind::Enter:
        // Enter activates a link, clicks any other focused non-edit control, and otherwise falls
        // back to OK when the dialog has one.
        if (focused && focused->kind == ControlKind::Link) dialog.activateLink(focused->id);
        else if (focused && focused->kind != ControlKind::Edit) dialog.clickControl(focused->id);
        else if (window.control(kIdOk)) dialog.clickControl(kIdOk);
        break;
    case KeyKind::Backspace:
        if (focused) dialog.eraseLastCharacter(focused->id);
        break;
    case KeyKind::Text:
        if (focused && focused->kind == ControlKind::Edit) dialog.typeText(focused->id, utf16Of(key.character));
        else if (focused && key.character == U' ') dialog.clickControl(focused->id);
        break;
    }
}

void TerminalBackend::_handleSheetKey(WizardSheet& sheet, const Key& key)
{
    WizardPage* page = sheet.currentPage();
    if (!page || !page->isOpen()) return;
    DialogWindow& window = page->window();
    // While a sheet button holds focus, no page control counts as focused. A control that cannot
    // take focus is ignored too.
    const ControlState* focused = _focus.button == 0 ? window.control(window.focusId()) : nullptr;
    if (focused && !focused->takesFocus()) focused = nullptr;

    const auto press = [&sheet](WizardButton button) {
        switch (button) {
        case kButtonBack: sheet.pressBack(); break;
        case kButtonNext: sheet.pressNext(); break;
        case kButtonFinish: sheet.pressFinish(); break;
        case kButtonCancel: sheet.pressCancel(); break;
        }
    };
    // The ring lists the page's focusable controls in order, then the enabled, shown buttons Back,
    // Next, Finish and Cancel. The current stop is _focus.button if set, else the window's focus.
    // If neither is found, focus goes to the first stop.
    const auto moveFocus = [&](bool forward) {
        std::vector<RingEntry> ring;
        for (const ControlState& control : window.controls()) {
            if (control.takesFocus()) ring.push_back({control.id});
        }
        for (const WizardButton button : {kButtonBack, kButtonNext, kButtonFinish, kButtonCancel}) {
            if (sheet.isEnabled(button) && sheet.isShown(button)) ring.push_back({0, button});
        }
        if (ring.empty()) return;
        const int count = static_cast<int>(ring.size());
        int at = -1;
        for (int i = 0; i < count; ++i) {
            if (_focus.button != 0 ? ring[i].button == _focus.button : ring[i].controlId == window.focusId()) at = i;
        }
        // Wraps both ways. With 5 stops, going back from 0 gives ((0 - 1) % 5 + 5) % 5 = 4, the
        // last stop.
        const int next = at < 0 ? 0 : ((at + (forward ? 1 : -1)) % count + count) % count;
        // Moving onto a control clears the button (its entry holds 0). Moving onto a button leaves
        // the window's focus where it was.
        _focus.button = ring[next].button;
        if (ring[next].controlId != 0) window.setFocus(ring[next].controlId);
    };

    switch (key.kind) {
    case KeyKind::Tab:
    case KeyKind::Right:
        moveFocus(true);
        break;
    case KeyKind::ShiftTab:
    case KeyKind::Left:
        moveFocus(false);
        break;
    case KeyKind::Up:
    case KeyKind::Down: {
        const bool down = key.kind == KeyKind::Down;
        if (focused && focused->kind == ControlKind::ListView && !focused->rows.empty()) {
            const int last = static_cast<int>(focused->rows.size()) - 1;
            // Clamped to the rows: Up on row 0 stays on row 0.
            const int row = std::clamp(focused->selectedRow + (down ? 1 : -1), 0, last);
            window.selectRow(focused->id, row);
            window.setFocusedRow(focused->id, row);
        } else {
            moveFocus(down);
        }
        break;
    }
    case KeyKind::Escape:
    case KeyKind::Interrupt:
        sheet.pressCancel();
        break;
    case KeyKind::Suspend:
        break;
    case KeyKind::Enter:
        // Enter presses a focused button first. With no focused control, or on an edit, it presses
        // Next when enabled and shown, else Finish.
        if (_focus.button != 0) press(_focus.button);
        else if (focused && focused->kind == ControlKind::Link) page->activateLink(focused->id);
        else if (focused && focused->kind == ControlKind::ListView) page->pickRow(focused->id, focused->selectedRow, false);
        else if (focused && focused->kind != ControlKind::Edit) page->clickControl(focused->id);
        else press(sheet.isEnabled(kButtonNext) && sheet.isShown(kButtonNext) ? kButtonNext : kButtonFinish);
        break;
    case KeyKind::Backspace:
        if (focused) page->eraseLastCharacter(focused->id);
        break;
    case KeyKind::Text:
        if (focused && focused->kind == ControlKind::Edit) page->typeText(focused->id, utf16Of(key.character));
        else if (key.character == U' ' && _focus.button != 0) press(_focus.button);
        else if (key.character == U' ' && focused) page->clickControl(focused->id);
        break;
    }
}

}  // namespace ui::terminal
