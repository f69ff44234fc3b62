// The credentials prompt: which dialog shows, what it is filled with, what it
// answers, and how a waiting prompt is withdrawn.
#include <gtest/gtest.h>

#include <future>

#include "sockets/JInet/Auth/JUserCredentials.h"
#include "tests/support/WideText.h"
#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/credentials/CredentialsDialog.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"

namespace win_credentials_ui_test {
namespace {

using namespace wizardsheet;
using namespace wizard_ids;

// The prompt's result code and the record's three fields as they stand after the prompt returns.
struct PromptResult {
    int32 code = 0;
    std::u16string domain, user, password;
};

// Prompts from a thread of its own, as the test library does.
std::future<PromptResult> promptFromLibraryThread(WizardSheetHarness& harness, const QvString& scheme)
{
    // The prompt runs on an async thread because it blocks until the dialog is answered while the
    // harness drives the UI. The record's first field is preset to "KEPT" so the tests can see
    // whether the prompt keeps it or replaces it.
    const std::shared_ptr<IWizCredentialUI> prompt = harness.model().getCredentialUI();
    return std::async(std::launch::async, [prompt, scheme] {
        sockets::jinet::JUserCredentials record;
        record.getFirst() = u"KEPT";
        const QvResult answer = prompt->promptCredentials(scheme, u"Proxy 127.0.51.1 : 3128", record);
        return PromptResult{answer.getCode(), qvtest::wide(record.getFirst()), qvtest::wide(record.getSecond()),
                            qvtest::wide(record.getThird())};
    });
}

TEST(WinCredentialsUITest, TheSchemeChoosesTheDialogAndOkHandsBackWhatWasTyped)
{
    struct Case {
        const char16_t* scheme;
        int dialog;
    };
    // Only "NTLM" in capitals picks the NTLM dialog, and "ntlm" gets the plain dialog, so the
    // scheme is matched with its case.
    for (const Case c : {Case{u"NTLM", kCredentialsNtlmDialog}, Case{u"Basic", kCredentialsDialog},
                         Case{u"Digest", kCredentialsDialog}, Case{u"Negotiate", kCredentialsDialog},
                         Case{u"ntlm", kCredentialsDialog}}) {
        SCOPED_TRACE(std::string(c.scheme, c.scheme + std::char_traits<char16_t>::length(c.scheme)));
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
        auto answer = promptFromLibraryThread(harness, c.scheme);
        ASSERT_TRUE(harness.waitForDialog(c.dialog));
        const bool ntlm = c.dialog == kCredentialsNtlmDialog;
        EXPECT_EQ(harness.dialogControl(c.dialog, kPromptText).text, u"Proxy 127.0.51.1 : 3128");
        // Prefilled: the record's domain was given, so it stays; the login name.
        if (ntlm) EXPECT_EQ(harness.dialogControl(c.dialog, kDomainEdit).text, u"KEPT");
        else EXPECT_EQ(harness.dialogControl(c.dialog, kDomainEdit).id, 0);
        // The user field is prefilled with the name of the account running the process.
        EXPECT_EQ(harness.dialogControl(c.dialog, kUserEdit).text, processUserName());
        for (const int hidden : {kSavePasswordCheck, kDontAskCheck})
            EXPECT_FALSE(harness.dialogControl(c.dialog, hidden).visible);
        EXPECT_TRUE(harness.dialogControl(c.dialog, kPasswordEdit).password);

        if (ntlm) harness.replaceInDialog(c.dialog, kDomainEdit, u"CORP");
        harness.replaceInDialog(c.dialog, kUserEdit, u"squiduser");
        harness.typeInDialog(c.dialog, kPasswordEdit, u"s3cret");
        harness.clickInDialog(c.dialog, ui::kIdOk);
        // get blocks until the library thread has its answer. On OK the code is 2000, and the
        // domain is the typed one for NTLM and stays "KEPT" otherwise.
        const PromptResult result = answer.get();
        EXPECT_EQ(result.code, 2000);
        EXPECT_EQ(result.domain, ntlm ? u"CORP" : u"KEPT");
        EXPECT_EQ(result.user, u"squiduser");
        EXPECT_EQ(result.password, u"s3cret");
        EXPECT_TRUE(harness.waitUntil([&] { return harness.loop().openDialogs().empty(); }));
    }
}

TEST(WinCredentialsUITest, AnNtlmDialogWithoutADomainShowsTheAccountsDomain)
{
    WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
    const std::shared_ptr<IWizCredentialUI> prompt = harness.model().getCredentialUI();
    // The record is empty here, so the NTLM dialog fills the domain itself, from the process
    // account's domain.
    auto answer = std::async(std::launch::async, [prompt] {
        sockets::jinet::JUserCredentials record;
        return prompt->promptCredentials(u"NTLM", u"Proxy", record).getCode();
    });
    ASSERT_TRUE(harness.waitForDialog(kCredentialsNtlmDialog));
    const std::u16string domain = processUserDomain();
    EXPECT_FALSE(domain.empty());  // a local account: the host name
    EXPECT_EQ(harness.dialogControl(kCredentialsNtlmDialog, kDomainEdit).text, domain);
    harness.clickInDialog(kCredentialsNtlmDialog, ui::kIdCancel);
    EXPECT_EQ(answer.get(), 2028);
}

TEST(WinCredentialsUITest, CancelCancelPromptAndClosingTheSheetAnswer2028AndLeaveTheRecord)
{
    struct Case {
        const char* name;
        std::function<void(WizardSheetHarness&)> withdraw;
    };
    // Three ways to withdraw a waiting prompt: the Cancel button, cancelPrompt from a separate
    // thread (which itself answers 2000), and closing the sheet.
    const Case cases[] = {
        {"Cancel", [](WizardSheetHarness& h) { h.clickInDialog(kCredentialsDialog, ui::kIdCancel); }},
        {"cancelPrompt from another thread",
         [](WizardSheetHarness& h) {
             const auto prompt = h.model().getCredentialUI();
             std::thread([prompt] { EXPECT_EQ(prompt->cancelPrompt().getCode(), 2000); }).join();
         }},
        {"the sheet closes",
         [](WizardSheetHarness& h) {
             h.onUi([&] { h.sheet().closeWindow(); });
             EXPECT_TRUE(h.waitForEnd());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
        auto answer = promptFromLibraryThread(harness, u"Basic");
        ASSERT_TRUE(harness.waitForDialog(kCredentialsDialog));
        harness.typeInDialog(kCredentialsDialog, kPasswordEdit, u"typed");
        c.withdraw(harness);
        // The ten-second wait keeps the test from hanging if a withdrawal never answers the
        // prompt.
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        const PromptResult result = answer.get();
        EXPECT_EQ(result.code, 2028);
        // A withdrawn prompt leaves the record as it was: the domain stays "KEPT" and the typed
        // password is not handed back.
        EXPECT_EQ(result.domain, u"KEPT");
        EXPECT_EQ(result.user, u"");
        EXPECT_EQ(result.password, u"");
        // A zero wait only checks whether the sheet has already ended. Only while the sheet is
        // still running must its dialogs close.
        if (!harness.waitForEnd(std::chrono::seconds(0))) {
            EXPECT_TRUE(harness.waitUntil([&] { return harness.loop().openDialogs().empty(); }));
        }
    }
}

TEST(WinCredentialsUITest, APromptAfterTheSheetClosedIsAnsweredAtOnce)
{
    WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
    const std::shared_ptr<IWizCredentialUI> prompt = harness.model().getCredentialUI();
    harness.onUi([&] { harness.sheet().closeWindow(); });
    ASSERT_TRUE(harness.waitForEnd());
    sockets::jinet::JUserCredentials record;
    // Once the sheet is gone, the prompt answers 2028 at once on the calling thread, without
    // opening a dialog.
    EXPECT_EQ(prompt->promptCredentials(u"Basic", u"Proxy", record).getCode(), 2028);
}

TEST(WinCredentialsUITest, TheEntryOverwritesItsPasswordWhenItGoes)
{
    std::u16string secret = u"hunter2";
    // Wiping keeps the length and sets every character to 1, so the seven characters of "hunter2"
    // become seven 1s.
    wipeSecret(secret);
    EXPECT_EQ(secret, std::u16string(7, char16_t(1)));
}

}  // namespace
}  // namespace win_credentials_ui_test
