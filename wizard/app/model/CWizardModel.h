#pragma once
// The wizard model, one per sheet: the user's choices, the last result, the
// runners of the four kinds of run and the archive runner, and the moves of
// the sheet. Every runner gets the product agent, the credential prompt, the
// UI listener (which posts the progress to the page set by
// setListenerWindow) and the wizard's report folder.
//
// A runner runs once: freshRunner hands a page a runner of the same kind that
// has not run, replacing one that has with a copy of its configuration (and
// spec). Each archive gets a new archive runner with a new "rpt" folder.
//
// UI thread only, except what the runners and the archive runner call on the
// UI listener.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "wizard/app/model/CWizardUIListener.h"
#include "wizard/app/model/IWizardTestRunner.h"
#include "wizard/app/ui/ShellOpener.h"

class CKVLWizardProductAgent;
class IArchiveListener;

namespace ui {
class UiLoop;
class WizardSheet;
}  // namespace ui

class CWizardModel
{
public:
    // Makes the archive runner: (product agent, listener, report folder, result folder).
    using ArchiveFactory = std::function<std::shared_ptr<QvThread>(
        std::shared_ptr<CKVLWizardProductAgent>, std::weak_ptr<IArchiveListener>, const QvString&, const QvString&)>;
    static ArchiveFactory realArchiveFactory();

    struct Parts
    {
        std::shared_ptr<CKVLWizardProductAgent> productAgent;
        std::shared_ptr<IWizardTestEngine> engine;
        std::shared_ptr<IWizCredentialUI> credentialUI;
        ui::ShellOpener shellOpener;
        ArchiveFactory archiveFactory = realArchiveFactory();
    };

    CWizardModel(ui::UiLoop& loop, Parts parts);
    // Stops every runner that still runs and removes the result folders it made
    // that stayed empty (no archive was packed into them).
    ~CWizardModel();
    CWizardModel(const CWizardModel&) = delete;
    CWizardModel& operator=(const CWizardModel&) = delete;

    void setSheet(ui::WizardSheet* sheet) { _sheet = sheet; }
    ui::WizardSheet* getSheet() const { return _sheet; }
    ui::UiLoop& getLoop() const { return _loop; }
    const ui::ShellOpener& getShellOpener() const { return _parts.shellOpener; }
    const std::shared_ptr<CKVLWizardProductAgent>& getProductAgent() const { return _parts.productAgent; }
    // Opens the target through the shell opener; false without trying where
    // nothing it starts could show (a terminal), and when it did not start.
    bool openInShell(const std::u16string& target) const;
    // Whether the last archive runner packed its archive into the result folder.
    bool isReportPacked() const { return _reportPacked; }
    void setReportPacked(bool packed) { _reportPacked = packed; }
    const std::shared_ptr<IWizCredentialUI>& getCredentialUI() const { return _parts.credentialUI; }
    const std::shared_ptr<CWizardUIListener>& getUIListener() const { return _listener; }

    void setAdvancedMode(bool on) { _advancedMode = on; }
    bool isAdvancedMode() const { return _advancedMode; }
    void setConfigureSettings(bool on) { _configureSettings = on; }
    bool isConfigureSettings() const { return _configureSettings; }

    // Hides the sheet, opens the product page (string 134) and asks, in
    // dialog 157, whether it is displayed; shows the sheet again. True for OK
    // or when the dialog's 20 seconds ran out; false for Cancel.
    bool openProductPage();

    void setSucceeded(bool succeeded) { _succeeded = succeeded; }
    bool hasSucceeded() const { return _succeeded; }
    void clearProblems() { _problems = false; }
    void setProblems() { _problems = true; }
    bool hasProblems() const { return _problems; }

    void setListenerWindow(ui::WindowId window) { _listener->setListenerWindow(window); }

    // Mode 0, report step on, product defaults.
    void createStandardRunner();
    const std::shared_ptr<IWizardTestRunner>& getStandardRunner() const { return _standard; }
    // Mode 1, report step off, product defaults; the settings pages edit it.
    void createAdvancedRunner();
    const std::shared_ptr<IWizardTestRunner>& getAdvancedRunner() const { return _advanced; }
    // Mode 2, report step off, the connection method; a copy of the advanced configuration.
    void createValidationRunner(std::shared_ptr<WizConnectionSpecView> spec);
    const std::shared_ptr<IWizardTestRunner>& getValidationRunner() const { return _validation; }
    // Mode 3, report step on.
    void createReportRunner();
    const std::shared_ptr<IWizardTestRunner>& getReportRunner() const { return _report; }

    // The runner of that kind, replaced first by a copy that has not run when it
    // has been started (null when none was created).
    std::shared_ptr<IWizardTestRunner> freshRunner(RunnerMode mode);

    // Makes "<private folder>MorvaneLogs/<short name>WizardResult/rpt<8 hex>.TMP/"
    // (folders of the user only, no link on the way), stores it as the module's
    // result folder and makes the archive runner over it. A failure is logged
    // and leaves no archive runner.
    QvResult createArchiveRunner();
    const std::shared_ptr<QvThread>& getArchiveRunner() const { return _archive; }
    // Starts the archive runner, made anew when the current one has been
    // started (or is missing). eNoError or the failure to make or start it.
    QvResult startArchiveRunner();
    // Joins the archive runner's thread.
    void stopArchiveRunner();

    // PSM_SETCURSELID; an id not in the sheet leaves it where it is.
    void goToPage(int dialogId);
    void cancelToClose();

    // Answers every open credentials prompt with Cancel, then stops the run
    // and joins it: no test library thread waits on the UI thread meanwhile.
    void stopRunner(const std::shared_ptr<IWizardTestRunner>& runner);
    // Stops every run; the sheet's end calls it before the UI thread blocks.
    void stopAllRunners();

private:
    std::shared_ptr<IWizardTestRunner> _create(RunnerMode mode, bool reportStep,
                                               std::shared_ptr<WizConnectionSpecView> spec);
    std::shared_ptr<IWizardTestRunner>& _slot(RunnerMode mode);

    ui::UiLoop& _loop;
    Parts _parts;
    std::shared_ptr<CWizardUIListener> _listener;
    ui::WizardSheet* _sheet = nullptr;
    bool _advancedMode = false;
    bool _configureSettings = false;
    bool _succeeded = false;
    bool _problems = false;
    std::shared_ptr<IWizardTestRunner> _standard;
    std::shared_ptr<IWizardTestRunner> _advanced;
    std::shared_ptr<IWizardTestRunner> _validation;
    std::shared_ptr<IWizardTestRunner> _report;
    std::shared_ptr<QvThread> _archive;
    bool _archiveStarted = false;
    bool _reportPacked = false;
    std::vector<QvString> _resultFolders;  // made by createArchiveRunner, in order
};
