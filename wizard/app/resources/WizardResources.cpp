/*
 * Builds the wizard's resource tables: a map of dialog templates and a map of strings, both keyed
 * by id. dialogs() first resets a thread-local counter, then adds every page and dialog template,
 * using helpers for the progress-page and credentials layouts that repeat. Controls that are never
 * looked up draw fresh ids from the counter, so within one call each such control gets an id no
 * other one shares. strings() takes one entry, kProductPageUrl, from the product settings.
 * makeWizardResources pairs both maps in a ui::ResourceTables.
 */
#include "wizard/app/resources/WizardResources.h"

#include <string>

#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardText.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace {

using namespace wizard_ids;
using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;

// Page sizes in dialog units: exterior pages fill the sheet, interior ones sit
// below the header.
constexpr int kPageWidth = 317;
// Only kWelcome97 and kFinish97 use this height; every other page template uses kInteriorHeight.
constexpr int kExteriorHeight = 193;
constexpr int kInteriorHeight = 143;

// The sheet's caption, which the product page dialog shares.
constexpr const char16_t* kWizardCaption = u"Tessarin Connection Wizard";

// Makes one ControlTemplate, with no flags and no note by default; the argument order follows the
// field order of ControlTemplate.
ControlTemplate control(int id, ControlKind kind, std::u16string text, int x, int y, int width, int height,
                        unsigned flags = 0, std::u16string note = {})
{
    // The by-value text and note are moved into the template, so each caller's temporary strings
    // are not copied twice.
    return ControlTemplate{id, kind, std::move(text), x, y, width, height, flags, std::move(note)};
}

// Static texts and boxes are never looked up, but each control of a window
// needs an id of its own: they are numbered from kFirstStaticId.
constexpr int kFirstStaticId = 3000;
// Because it is thread_local, builds running on different threads each count from kFirstStaticId
// on their own and never interleave ids.
thread_local int tNextStaticId = kFirstStaticId;  // per call of dialogs()

int nextStaticId()
{
    // Post-increment, so after a reset the first call returns 3000, the next 3001, and so on.
    return tNextStaticId++;
}

// Every label gets a fresh static id. Texts that pages change at run time, such as kPromptText or
// kCompletionText, go through control() with a named id instead.
ControlTemplate label(std::u16string text, int x, int y, int width, int height)
{
    return control(nextStaticId(), ControlKind::Label, std::move(text), x, y, width, height);
}

// Shared layout of the four progress pages: only the intro and completion texts differ. The bar
// and completion ids repeat on each page, which holds because ids need only be unique within one
// window. The completion text starts hidden.
DialogTemplate progressPage(int id, std::u16string intro, std::u16string completion)
{
    return {id, kPageWidth, kInteriorHeight,
            {
                label(std::move(intro), 21, 4, 275, 24),
                control(kProgressBar, ControlKind::ProgressBar, u"", 21, 34, 275, 12),
                control(kCompletionText, ControlKind::Label, std::move(completion), 21, 54, 275, 10, ui::kHidden),
            }};
}

// Lays out the proxy login dialog with or without a domain row; y tracks the top of the next edit
// row. With a domain: domain at 42, user at 60, password at 78, checks at 98 and 110, buttons at
// 150-21=129. Without one: user at 42, password at 60, checks at 80 and 92, buttons at 132-21=111.
DialogTemplate credentialsDialog(int id, bool withDomain)
{
    // The 18 extra units of height with a domain match the one extra row (14 for the edit plus a
    // 4-unit gap).
    DialogTemplate made{id, 230, withDomain ? 150 : 132, {}, u"Authentication Required"};
    auto& c = made.controls;
    c.push_back(label(u"Authentication is required for Internet access.", 7, 7, 216, 10));
    // The "%1" placeholder is stored as given; nothing here substitutes it.
    c.push_back(control(kPromptText, ControlKind::Label, u"(Proxy %1)", 7, 20, 216, 18));
    int y = 42;
    if (withDomain) {
        // Labels sit 2 units lower than their edits, which centres the 10-unit text on the 14-unit
        // edit.
        c.push_back(label(u"&Domain:", 7, y + 2, 50, 10));
        c.push_back(control(kDomainEdit, ControlKind::Edit, u"", 60, y, 163, 14));
        // Moves every later row down by one row: 14 for the edit plus a 4-unit gap.
        y += 18;
    }
    c.push_back(label(u"&User name:", 7, y + 2, 50, 10));
    c.push_back(control(kUserEdit, ControlKind::Edit, u"", 60, y, 163, 14));
    c.push_back(label(u"&Password:", 7, y + 20, 50, 10));
    c.push_back(control(kPasswordEdit, ControlKind::Edit, u"", 60, y + 18, 163, 14, ui::kPassword));
    // Both check boxes start hidden.
    c.push_back(control(kSavePasswordCheck, ControlKind::CheckBox, u"&Save this password in your password list", 7,
                        y + 38, 216, 10, ui::kHidden));
    c.push_back(control(kDontAskCheck, ControlKind::CheckBox, u"Don't ask me again", 7, y + 50, 216, 10, ui::kHidden));
    c.push_back(control(ui::kIdOk, ControlKind::PushButton, u"OK", 119, made.height - 21, 50, 14));
    c.push_back(control(ui::kIdCancel, ControlKind::PushButton, u"Cancel", 173, made.height - 21, 50, 14));
    return made;
}

// Each call builds every template afresh and returns them by id.
std::map<int, DialogTemplate> dialogs()
{
    // Resets the counter first, so repeated calls number static controls from 3000 again instead
    // of carrying on upward.
    tNextStaticId = kFirstStaticId;
    std::map<int, DialogTemplate> all;
    // std::map::emplace keeps an existing entry, so if two templates shared an id the first one
    // added would stay.
    const auto add = [&all](DialogTemplate made) { all.emplace(made.id, std::move(made)); };

    // The version label starts empty.
    add({kWelcomeAero, kPageWidth, kInteriorHeight,
         {
             label(u"Choose how the wizard finds the connection settings for Tessarin.", 21, 4, 275, 16),
             control(kRunStandard, ControlKind::CommandLink, u"Run the Connection Wizard", 21, 24, 275, 28, 0,
                     u"Detect and store the connection settings automatically."),
             control(kRunAdvanced, ControlKind::CommandLink, u"Run the Connection Wizard in advanced mode", 21, 56,
                     275, 28, 0, u"Choose the connection method yourself from the methods found."),
             control(kConfigureAdvanced, ControlKind::CommandLink,
                     u"Configure advanced settings for the Connection Wizard", 21, 88, 275, 28, 0,
                     u"Change the detection settings and the additional tests before the run."),
             control(kVersionText, ControlKind::Label, u"", 21, 126, 275, 10),
         }});
    // Content begins at x 115 and is 195 wide, so it ends at 310 inside the 317-unit page. The
    // warning bitmap and its text start hidden.
    add({kWelcome97, kPageWidth, kExteriorHeight,
         {
             control(kTitle, ControlKind::TitleLabel, u"Welcome to the Tessarin Connection Wizard", 115, 8, 195, 24),
             label(u"This wizard will help you set up the optimal connection settings for Tessarin.", 115, 40, 195,
                   24),
             label(u"To continue, click Next.", 115, 70, 195, 10),
             control(kAdvancedModeCheck, ControlKind::CheckBox, u"&Advanced Mode", 115, 90, 195, 10),
             control(kAdvancedWarningBitmap, ControlKind::Bitmap, u"1074", 115, 106, 20, 20, ui::kHidden),
             control(kAdvancedWarningText, ControlKind::Label,
                     u"Advanced mode is meant for experienced users and for technical support.", 140, 106, 170, 20,
                     ui::kHidden),
             control(kVersionText, ControlKind::Label, u"", 115, 176, 195, 10),
         }});
    // kGroupStart opens the radio group, and the standard mode starts checked.
    add({kWizardMode97, kPageWidth, kInteriorHeight,
         {
             label(u"Choose the settings of the detection.", 21, 4, 275, 10),
             control(kModeStandard, ControlKind::RadioButton, u"Use standard settings", 21, 24, 275, 10,
                     ui::kGroupStart | ui::kChecked),
             control(kModeCustom, ControlKind::RadioButton, u"Use custom settings", 21, 40, 275, 10),
         }});
    // Two columns: the left checks sit at x 21, with the two PAC sub-options indented to x 31; the
    // proxy fields sit at x 161 and beyond. The group box calls nextStaticId() directly because
    // label() only makes Label controls.
    add({kConfiguration, kPageWidth, kInteriorHeight,
         {
             control(kEnableWpad, ControlKind::CheckBox, u"Enable WPAD", 21, 2, 130, 10),
             control(kEnablePac, ControlKind::CheckBox, u"Search for PAC files", 21, 14, 130, 10),
             control(kExecutePac, ControlKind::CheckBox, u"Execute PAC files", 31, 26, 120, 10),
             control(kParsePac, ControlKind::CheckBox, u"Parse PAC files for proxies", 31, 38, 120, 10),
             control(kEnableDpd, ControlKind::CheckBox, u"Enable Dynamic Proxy Detection", 21, 50, 130, 10),
             control(kAddProxy, ControlKind::CheckBox, u"Add Proxy", 161, 2, 135, 10),
             control(kProxyAddressLabel, ControlKind::Label, u"Address:", 171, 16, 35, 10),
             control(kProxyAddress, ControlKind::Edit, u"", 208, 14, 88, 12),
             control(kProxyPortLabel, ControlKind::Label, u"Port:", 171, 32, 35, 10),
             control(kProxyPort, ControlKind::Edit, u"", 208, 30, 40, 12),
             control(nextStaticId(), ControlKind::GroupBox, u"Server", 21, 66, 275, 72),
             label(u"Server type:", 31, 80, 70, 10),
             control(kTcpServer, ControlKind::Edit, u"", 105, 78, 180, 12),
             label(u"IPv4 address:", 31, 98, 70, 10),
             control(kTcpAddress, ControlKind::Edit, u"", 105, 96, 180, 12),
             label(u"DNS name:", 31, 116, 70, 10),
             control(kTcpHostDns, ControlKind::Edit, u"", 105, 114, 180, 12),
         }});
    // Only the UDP sub-fields' labels get named ids here, unlike the labels made through label().
    add({kAdditionalTests, kPageWidth, kInteriorHeight,
         {
             control(kTestUdp, ControlKind::CheckBox, u"Test UDP connectivity", 21, 2, 275, 10),
             control(kUdpServerLabel, ControlKind::Label, u"UDP server type:", 31, 18, 70, 10),
             control(kUdpServer, ControlKind::Edit, u"", 105, 16, 180, 12),
             control(kUdpAddressLabel, ControlKind::Label, u"IPv4 address:", 31, 36, 70, 10),
             control(kUdpAddress, ControlKind::Edit, u"", 105, 34, 180, 12),
             control(kUdpHostDnsLabel, ControlKind::Label, u"DNS name:", 31, 54, 70, 10),
             control(kUdpHostDns, ControlKind::Edit, u"", 105, 52, 180, 12),
             control(kTestDns, ControlKind::CheckBox, u"Test DNS name resolution", 21, 76, 275, 10),
             control(kTestIpRanges, ControlKind::CheckBox, u"Test Morvane Address Ranges", 21, 92, 275, 10),
         }});
    // The advanced and standard detection pages carry identical texts; only their ids differ.
    add(progressPage(kAdvancedProgress, u"The wizard detects the connection methods of this computer and verifies them.",
                     u"Detection Complete."));
    add(progressPage(kValidationProgress, u"The wizard validates the selected connection method.",
                     u"Validation Complete."));
    add(progressPage(kStandardProgress, u"The wizard detects the connection methods of this computer and verifies them.",
                     u"Detection Complete."));
    add(progressPage(kPreparingReport, u"The wizard prepares the technical report.", u"Report Complete."));
    // The Aero and Wizard97 method pages reuse kValidateSelected and kDisplayReport, as command
    // links here and as radio buttons below, so a page can find them by the same id in either set.
    // kAddMethod exists only in the Wizard97 version.
    add({kMethodsAero, kPageWidth, kInteriorHeight,
         {
             control(kMethodList, ControlKind::ListView, u"", 21, 2, 275, 70),
             control(kValidateSelected, ControlKind::CommandLink, u"Validate the selected method", 21, 78, 275, 28, 0,
                     u"Test the selected method once more before storing it."),
             control(kDisplayReport, ControlKind::CommandLink,
                     u"Display the connection report (no settings will be stored)", 21, 110, 275, 28),
         }});
    add({kMethods97, kPageWidth, kInteriorHeight,
         {
             control(kMethodList, ControlKind::ListView, u"", 21, 2, 275, 80),
             control(kValidateSelected, ControlKind::RadioButton, u"Validate the selected method", 21, 88, 275, 10,
                     ui::kGroupStart),
             control(kAddMethod, ControlKind::RadioButton, u"Add a new connection method", 21, 102, 275, 10),
             control(kDisplayReport, ControlKind::RadioButton,
                     u"Display the connection report (no settings will be stored)", 21, 116, 275, 10),
         }});
    // Same id pairing as the method pages: command links in this version, a radio group in
    // kValidationResult97.
    add({kValidationResultAero, kPageWidth, kInteriorHeight,
         {
             control(kValidationResultText, ControlKind::Label, u"", 21, 2, 275, 16),
             control(kStoreMethod, ControlKind::CommandLink, u"Store this connection method for use with Tessarin",
                     21, 22, 275, 24),
             control(kDoNotStore, ControlKind::CommandLink, u"Do not store connection settings", 21, 50, 275, 24),
             control(kValidateAnother, ControlKind::CommandLink, u"Validate another connection method", 21, 78, 275,
                     24),
             control(kRestart, ControlKind::CommandLink, u"Restart the Connection Wizard", 21, 106, 275, 24),
         }});
    add({kValidationResult97, kPageWidth, kInteriorHeight,
         {
             control(kValidationResultText, ControlKind::Label, u"", 21, 2, 275, 16),
             control(kStoreMethod, ControlKind::RadioButton, u"Store this connection method for use with Tessarin",
                     21, 26, 275, 10, ui::kGroupStart),
             control(kDoNotStore, ControlKind::RadioButton, u"Do not store connection settings", 21, 42, 275, 10),
             control(kValidateAnother, ControlKind::RadioButton, u"Validate another connection method", 21, 58, 275,
                     10),
             control(kRestart, ControlKind::RadioButton, u"Restart the Connection Wizard", 21, 74, 275, 10),
         }});
    // The open-failed label starts empty, below the report link.
    add({kReportLink, kPageWidth, kInteriorHeight,
         {
             label(u"The technical report is ready. It is stored in this folder:", 21, 4, 275, 16),
             control(kReportLinkControl, ControlKind::Link, u"<a>Wizard Report</a>", 21, 24, 275, 10),
             control(kOpenFailedText, ControlKind::Label, u"", 21, 38, 275, 20),
         }});
    add({kReportFailedAero, kPageWidth, kInteriorHeight,
         {
             label(u"The technical report could not be prepared.", 21, 4, 275, 16),
         }});
    add({kSummaryAero, kPageWidth, kInteriorHeight,
         {
             label(u"The Connection Wizard found and stored the connection settings for Tessarin.", 21, 4, 275, 16),
             label(u"Click Finish to close the wizard, or tell us that you still have problems.", 21, 24, 275, 16),
         }});
    // Both contact-support pages share this layout and differ only in id. Each call draws new
    // static ids for its labels.
    const auto contactSupport = [](int id) {
        return DialogTemplate{
            id, kPageWidth, kInteriorHeight,
            {
                control(kOutcomeText, ControlKind::Label, u"", 21, 4, 275, 10),
                label(u"The Connection Wizard prepared a technical report for customer support.", 21, 18, 275, 16),
                control(kSupportLink, ControlKind::Link, u"<a>Contact Technical Support</a>", 21, 40, 275, 10),
                label(u"Attach the report to your request:", 21, 58, 275, 10),
                control(kReportLinkControl, ControlKind::Link, u"<a>Wizard Report</a>", 21, 72, 275, 10),
                control(kOpenFailedText, ControlKind::Label, u"", 21, 88, 275, 20),
            }};
    };
    add(contactSupport(kContactSupportAero));
    add(contactSupport(kContactSupport97));
    // The first outcome starts checked, so the group always has one choice selected.
    add({kSummary97, kPageWidth, kInteriorHeight,
         {
             control(kSummaryWorks, ControlKind::RadioButton,
                     u"Tessarin now properly connects to the Tessarin service infrastructure", 21, 10, 275, 16,
                     ui::kGroupStart | ui::kChecked),
             control(kSummaryWorksWithProblems, ControlKind::RadioButton,
                     u"Tessarin now properly connects to the Tessarin service infrastructure, but I still experience "
                     u"problems",
                     21, 32, 275, 16),
             control(kSummaryStillFails, ControlKind::RadioButton,
                     u"Tessarin still cannot connect to the Tessarin service infrastructure", 21, 54, 275, 16),
         }});
    add({kFinish97, kPageWidth, kExteriorHeight,
         {
             control(kTitle, ControlKind::TitleLabel, u"Completing the Tessarin Connection Wizard", 115, 8, 195, 24),
             control(kFinishText, ControlKind::Label, u"", 115, 40, 195, 24),
             label(u"To close this wizard, click Finish.", 115, 70, 195, 10),
         }});
    // The NTLM dialog gets the extra domain row; the plain one does not.
    add(credentialsDialog(kCredentialsNtlmDialog, true));
    add(credentialsDialog(kCredentialsDialog, false));
    // Apart from the credentials dialogs, this is the only template that sets a caption; pages
    // leave it empty and show the sheet's. The buttons end at 217+50=267, which is 274-7.
    add({kProductPageDialog, 274, 80,
         {
             control(kProductPageText, ControlKind::Label, u"Your default web browser now opens the Tessarin web site.", 7,
                     7, 260, 10),
             control(kProductPageHint, ControlKind::Label, u"Press OK once the page is displayed.", 7, 22, 260, 10),
             control(ui::kIdOk, ControlKind::PushButton, u"OK", 163, 59, 50, 14),
             control(ui::kIdCancel, ControlKind::PushButton, u"Cancel", 217, 59, 50, 14),
         },
         kWizardCaption});
    return all;
}

// Keeps every entry literal except kProductPageUrl, which toUiText copies from the settings, so
// each call reflects the settings passed in.
std::map<int, std::u16string> strings(const WizProductSettings& settings)
{
    // A reference into settings, used only while the map is built.
    const QvString& url = settings.productPageUrl;
    return {
        {kCaption, kWizardCaption},
        {130, u"Detection and Verification"},
        {131, u"Detecting and Verifying Connections"},
        {132, u"Welcome"},
        {133, u"Specify Wizard Mode"},
        {kProductPageUrl, toUiText(url)},
        {136, u"Connection Summary"},
        {137, u"Choose Followup Action"},
        {138, u"Technical Report"},
        {139, u"Contact Technical Support"},
        {kFinishFoundWithProblems, u"The Connection Wizard was unable to resolve all issues."},
        {kFinishNotFound, u"The Connection Wizard was unable to find appropriate connection settings."},
        {kFinishFound, u"The Connection Wizard was able to find appropriate connection settings."},
        {143, u"Configuration"},
        {144, u"Configure Connection Wizard Parameters"},
        {145, u"Advanced Settings"},
        {146, u"Specify Additional Tests"},
        {147, u"Technical Report"},
        {148, u"Technical Report"},
        {149, u"Summary"},
        {150, u"Validation results"},
        {153, u"Connection Methods"},
        {154, u"Select Connection Method"},
        {kValidationSucceededText, u"The selected connection method was successfully validated for use with Tessarin."},
        {kValidationFailedText, u"Failed to validate the selected connection method."},
        {157, u"Welcome to the Tessarin Connection Wizard"},
        {158, u"This wizard will help you set up the optimal connection settings for Tessarin"},
        {159, u"Validation"},
        {160, u"Validating Connections"},
    };
}

}  // namespace

// Builds both tables anew on each call. Nothing in them refers back to settings once it returns.
ui::ResourceTables makeWizardResources(const WizProductSettings& settings)
{
    return ui::ResourceTables{dialogs(), strings(settings)};
}
