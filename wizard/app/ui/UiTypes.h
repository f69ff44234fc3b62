#pragma once
// The small vocabulary that pages, dialogs and the backends share: window ids,
// message numbers, wizard buttons, control kinds and the notifications a
// control gives its page.

#include <cstdint>

namespace ui {

// A window is named by an id, never by an address: an id of a window that was
// destroyed simply finds nothing. 0 names no window.
using WindowId = std::uint64_t;

// Message numbers as the pages use them.
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmUser = 0x0400;

// The ids a modal dialog ends with.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class SheetStyle { Aero, Wizard97 };

// Wizard buttons as a set of bits.
enum WizardButton : unsigned {
    kButtonBack = 1,
    kButtonNext = 2,
    kButtonFinish = 4,
    kButtonCancel = 8,
};
using WizardButtons = unsigned;
inline constexpr WizardButtons kAllWizardButtons = kButtonBack | kButtonNext | kButtonFinish | kButtonCancel;

enum class ControlKind {
    Label,
    TitleLabel,   // bold, 3/2 of the dialog font height
    CheckBox,
    RadioButton,  // a group runs from a control marked kGroupStart to the next one
    CommandLink,  // main text and a note below it
    PushButton,
    Edit,         // kPassword: the text is never shown
    ProgressBar,
    ListView,     // report style, one column, full-row selection
    Link,         // text with one link part between <a> and </a>
    Bitmap,       // the text is the resource id of the picture
    GroupBox,
};

// What a command tells the page (onCommand).
enum class CommandCode { Clicked, Toggled };

// What a notification tells the page (onNotify).
enum class NotifyCode { Click, RightClick, LinkClick, LinkReturn };

struct NotifyEvent {
    int controlId = 0;
    NotifyCode code = NotifyCode::Click;
    int row = -1;  // list views: the row hit, -1 for none
};

}  // namespace ui
