/*
 * Gathers the numeric ids the pages share. The template ids also serve as page ids: the Next and
 * Back handlers return them and goToPage takes them. A page with both Aero and Wizard97 templates
 * picks one through bySet. The message values are what the runners post and the progress pages
 * dispatch on.
 */
#pragma once
// The resource ids of the wizard: dialog templates of the pages and dialogs,
// the string table, and the controls the pages and dialogs use.

namespace wizard_ids {

// --- Dialog templates
inline constexpr int kWelcome97 = 151;
inline constexpr int kFinish97 = 152;
inline constexpr int kWizardMode97 = 153;
// Ids without an Aero or Wizard97 variant, as here and 160, 161, 164, 167 and 168, are reached
// from pages of both sets.
inline constexpr int kStandardProgress = 154;
inline constexpr int kCredentialsNtlmDialog = 155;
inline constexpr int kCredentialsDialog = 156;
inline constexpr int kProductPageDialog = 157;
inline constexpr int kSummary97 = 158;
inline constexpr int kContactSupport97 = 159;
inline constexpr int kConfiguration = 160;
inline constexpr int kAdditionalTests = 161;
inline constexpr int kValidationResult97 = 162;
inline constexpr int kReportLink = 163;
inline constexpr int kPreparingReport = 164;
inline constexpr int kMethods97 = 165;
inline constexpr int kAdvancedProgress = 167;
inline constexpr int kValidationProgress = 168;
inline constexpr int kWelcomeAero = 169;
inline constexpr int kSummaryAero = 170;
inline constexpr int kContactSupportAero = 171;
inline constexpr int kMethodsAero = 172;
inline constexpr int kValidationResultAero = 173;
inline constexpr int kReportFailedAero = 174;

// --- Strings
inline constexpr int kIconId = 128;
inline constexpr int kCaption = 129;
inline constexpr int kProductPageUrl = 134;
inline constexpr int kFinishFoundWithProblems = 140;
inline constexpr int kFinishNotFound = 141;
inline constexpr int kFinishFound = 142;
// Read from the string table, so sharing 155 and 156 with the credential dialog templates causes
// no clash.
inline constexpr int kValidationSucceededText = 155;
inline constexpr int kValidationFailedText = 156;

// --- Controls
inline constexpr int kModeStandard = 1001;
// Together with kModeStandard, this is the Wizard97 mode page's choice; when neither is checked,
// Next keeps the page.
inline constexpr int kModeCustom = 1002;
inline constexpr int kProgressBar = 1005;
inline constexpr int kTitle = 1007;
inline constexpr int kAdvancedModeCheck = 1009;
inline constexpr int kSummaryWorks = 1010;
inline constexpr int kSummaryStillFails = 1011;
inline constexpr int kSummaryWorksWithProblems = 1012;
inline constexpr int kVersionText = 1015;
inline constexpr int kSupportLink = 1020;
inline constexpr int kReportLinkControl = 1021;
inline constexpr int kCompletionText = 1022;
inline constexpr int kFinishText = 1023;
inline constexpr int kDomainEdit = 1024;
inline constexpr int kUserEdit = 1025;
inline constexpr int kPasswordEdit = 1026;
inline constexpr int kSavePasswordCheck = 1027;
inline constexpr int kDontAskCheck = 1028;
inline constexpr int kPromptText = 1029;
inline constexpr int kEnableWpad = 1030;
inline constexpr int kEnablePac = 1031;
// Enabled only while kEnablePac is checked, and checked or cleared with it, as is kParsePac.
inline constexpr int kExecutePac = 1032;
inline constexpr int kEnableDpd = 1033;
inline constexpr int kParsePac = 1034;
inline constexpr int kTestUdp = 1035;
inline constexpr int kTestDns = 1036;
inline constexpr int kTestIpRanges = 1037;
// Its check enables the proxy address, the port and their two labels.
inline constexpr int kAddProxy = 1038;
inline constexpr int kProxyAddress = 1039;
inline constexpr int kProxyPort = 1040;
inline constexpr int kTcpAddress = 1041;
inline constexpr int kTcpHostDns = 1042;
inline constexpr int kUdpAddress = 1043;
inline constexpr int kUdpHostDns = 1044;
inline constexpr int kProxyAddressLabel = 1047;
inline constexpr int kProxyPortLabel = 1048;
inline constexpr int kUdpHostDnsLabel = 1050;
// Required with kUdpAddress and kUdpHostDns only while kTestUdp is checked.
inline constexpr int kUdpServer = 1052;
inline constexpr int kUdpAddressLabel = 1053;
inline constexpr int kUdpServerLabel = 1054;
inline constexpr int kTcpServer = 1055;
// The validation result choices of both sets; Next tries store, do-not-store, validate-another and
// restart in that order.
inline constexpr int kValidateAnother = 1056;
inline constexpr int kRestart = 1057;
inline constexpr int kStoreMethod = 1058;
inline constexpr int kDoNotStore = 1059;
// Row i of this list is the i-th spec the methods page kept, so its selection picks the spec to
// validate.
inline constexpr int kMethodList = 1060;
inline constexpr int kValidateSelected = 1061;
// Disabled on Wizard97 by the methods page.
inline constexpr int kAddMethod = 1062;
inline constexpr int kDisplayReport = 1063;
inline constexpr int kValidationResultText = 1070;
inline constexpr int kAdvancedWarningText = 1073;
inline constexpr int kAdvancedWarningBitmap = 1074;
// The Aero welcome page's command links: standard run, advanced run, and advanced run after
// configuring.
inline constexpr int kRunStandard = 1075;
inline constexpr int kRunAdvanced = 1076;
inline constexpr int kConfigureAdvanced = 1077;
// Lines the closing pages and dialog 157 show when they have something to say:
// the run's outcome, a link's target that could not be opened, the product page.
inline constexpr int kOutcomeText = 1080;
inline constexpr int kOpenFailedText = 1081;
inline constexpr int kProductPageText = 1082;
inline constexpr int kProductPageHint = 1083;

// --- Window messages the runners post to the page that runs them
inline constexpr unsigned kMsgTotal = 0x0400 + 1;
// The four runner messages are distinct offsets from one base, so a handler tells them apart by
// value alone.
inline constexpr unsigned kMsgDone = 0x0400 + 2;
inline constexpr unsigned kMsgFinished = 0x0400 + 3;
inline constexpr unsigned kMsgArchiveDone = 0x0400 + 4;

// --- Timer of the product-page dialog
inline constexpr unsigned kProductPageTimer = 333;
// 20000 ms is 20 seconds for timer 333.
inline constexpr unsigned kProductPageTimeoutMs = 20000;

}  // namespace wizard_ids
