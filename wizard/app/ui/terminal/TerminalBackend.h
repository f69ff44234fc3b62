#pragma once
// The backend for a machine without a display: the sheet and its dialogs as
// text in the terminal, driven by the keyboard. Tab, Shift-Tab and the arrows
// move the focus (over the controls, then the wizard buttons), Up and Down
// move the selection in a list, Space toggles, Enter activates (on an edit:
// the default button), typed text goes into the focused edit, Esc is Cancel.
// The terminal sends no signals in raw mode: Ctrl-C and Ctrl-\ act as Esc, and
// Ctrl-Z suspends the program with the terminal put back, redrawing once it
// is continued.
//
// The terminal is in raw mode while the backend lives and is put back exactly
// when it goes. Its loop waits on standard input, a wake-up pipe that other
// threads write to, and the next timer; it redraws after every change and
// when the terminal's size changes. Nothing else may write to the terminal
// meanwhile. SIGTERM, SIGHUP, SIGINT and SIGQUIT cancel the open dialogs and
// close the sheet as its close box would (TerminalSignals).

#include <memory>
#include <string>

#include "wizard/app/ui/IUiBackend.h"
#include "wizard/app/ui/UiTypes.h"
#include "wizard/app/ui/terminal/KeyDecoder.h"
#include "wizard/app/ui/terminal/RawTerminalMode.h"
#include "wizard/app/ui/terminal/TerminalScreen.h"
#include "wizard/app/ui/terminal/TerminalSignals.h"

namespace ui::terminal {

class TerminalBackend final : public IUiBackend
{
public:
    // nullptr unless standard input and output are terminals.
    static std::unique_ptr<TerminalBackend> tryStart();
    ~TerminalBackend() override;

    void wake() override;
    void pumpUntil(UiLoop& loop, const std::function<bool()>& done) override;
    void beep() override;
    // A browser or file manager started from here would take the terminal over.
    bool showsOpenedTargets() const override { return false; }
    // Puts the terminal back as it was.
    void loopShutDown() override;

private:
    TerminalBackend(std::unique_ptr<RawTerminalMode> mode, int wakeRead, int wakeWrite);
    void _redraw(UiLoop& loop);
    void _handleKey(UiLoop& loop, const Key& key);
    void _handleSheetKey(WizardSheet& sheet, const Key& key);
    void _handleDialogKey(ModalDialog& dialog, const Key& key);
    // What an ending signal does: every open dialog ends as on Esc, then the sheet's close box.
    void _cancelEverything(UiLoop& loop);
    void _write(const std::string& bytes);

    std::unique_ptr<RawTerminalMode> _mode;
    int _wakeRead;
    int _wakeWrite;
    std::unique_ptr<TerminalSignals> _signals;
    KeyDecoder _decoder;
    TerminalFocus _focus;
    WindowId _focusWindow = 0;  // the page _focus belongs to: a new page starts on its controls
    bool _inputClosed = false;
};

}  // namespace ui::terminal
