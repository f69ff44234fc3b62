/*
 * Holds the wizard's test runners, one slot per mode, and the report archive runner. Runners are
 * made through the engine from a shared setup: credential UI, progress listener and report folder.
 * freshRunner replaces a runner that has already started with a new one carrying over its report
 * step, spec and configuration. Stopping a runner cancels open credential prompts first. Each
 * archive run gets a new private result folder, and the destructor tries to remove all of them
 * after everything has stopped.
 */
#include "wizard/app/model/CWizardModel.h"

#include "platform/file/DirectoryOperations.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/File/QvDirectory.h"
#include "runtime/Code/QvNativeText.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardArchiveRunner.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"
#include "wizard/app/CommAgent/PrivateTempFolder.h"
#include "wizard/app/model/ProductPageDialog.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/WizardSheet.h"

namespace {

constexpr QvChar kSource[] = u"WizardModel";

// One folder of the user's own below a checked parent: made 0700, or taken
// when it is a real folder of the user (never a link).
QvResult makeOwnFolder(const QvString& path)
{
    const platform::win32::Win32Error error = platform::file::createOwnDirectory(QvNativeText::toUTF8(path.getText()));
    if (error == platform::win32::kErrorSuccess) return QvResult(QvError::eNoError);
    return QvResult::fromWin32Error(u"mkdir()", static_cast<int32>(error));
}

}  // namespace

CWizardModel::ArchiveFactory CWizardModel::realArchiveFactory()
{
    return [](std::shared_ptr<CKVLWizardProductAgent> agent, std::weak_ptr<IArchiveListener> listener,
              const QvString& source, const QvString& result) -> std::shared_ptr<QvThread> {
        // Each call makes a new runner thread; startArchiveRunner starts it separately.
        return std::make_shared<CWizardArchiveRunner>(std::move(agent), std::move(listener), source, result);
    };
}

CWizardModel::CWizardModel(ui::UiLoop& loop, Parts parts)
    : _loop(loop),
      _parts(std::move(parts)),
      _listener(std::make_shared<CWizardUIListener>(loop.weak_from_this()))
{
}

CWizardModel::~CWizardModel()
{
    stopAllRunners();
    // The archive runner is joined: a folder still empty never gets its archive.
    for (const QvString& folder : _resultFolders) {
        platform::file::removeDirectory(QvNativeText::toUTF8(folder.getText()));
    }
}

bool CWizardModel::openInShell(const std::u16string& target) const
{
    if (!_loop.backend().showsOpenedTargets()) {
        QvDebug::logMessage(1, nullptr, kSource, u"%s", u"Nothing is opened in the shell from a terminal");
        return false;
    }
    return _parts.shellOpener.open(target);
}

bool CWizardModel::openProductPage()
{
    // The sheet is hidden during the modal dialog and shown again afterwards, whatever the answer.
    if (_sheet) _sheet->showWindow(false);
    const std::u16string url = _loop.resources().string(wizard_ids::kProductPageUrl);
    const bool opened = openInShell(url);
    if (!opened) QvDebug::logMessage(2, nullptr, kSource, u"%s", u"The product page could not be opened");
    ProductPageDialog dialog(url, opened);
    const int answer = _loop.doModal(dialog);
    if (_sheet) _sheet->showWindow(true);
    return answer == ui::kIdOk;
}

std::shared_ptr<IWizardTestRunner> CWizardModel::_create(RunnerMode mode, bool reportStep,
                                                         std::shared_ptr<WizConnectionSpecView> spec)
{
    WizardRunnerSetup setup;
    setup.mode = mode;
    setup.reportStep = reportStep;
    setup.specToValidate = std::move(spec);
    setup.credentialUI = _parts.credentialUI;
    setup.progressListener = _listener;
    setup.reportFolder = gWizardModule._reportFolder;
    return _parts.engine->createRunner(setup);
}

std::shared_ptr<IWizardTestRunner>& CWizardModel::_slot(RunnerMode mode)
{
    // ReportOnly, and any value outside the enum, falls through to the report slot.
    switch (mode) {
    case RunnerMode::Standard:
        return _standard;
    case RunnerMode::Advanced:
        return _advanced;
    case RunnerMode::Validation:
        return _validation;
    case RunnerMode::ReportOnly:
        break;
    }
    return _report;
}

void CWizardModel::createStandardRunner()
{
    _standard = _create(RunnerMode::Standard, true, nullptr);
    // The agent's default configuration follows the most recently made standard or advanced
    // runner.
    if (_standard) _parts.productAgent->setDefaultConfig(_standard->getConfig());
}

void CWizardModel::createAdvancedRunner()
{
    _advanced = _create(RunnerMode::Advanced, false, nullptr);
    if (_advanced) _parts.productAgent->setDefaultConfig(_advanced->getConfig());
}

void CWizardModel::createValidationRunner(std::shared_ptr<WizConnectionSpecView> spec)
{
    _validation = _create(RunnerMode::Validation, false, std::move(spec));
    // A validation runner starts from the advanced runner's configuration when there is one.
    if (_validation && _advanced) _validation->getConfig() = _advanced->getConfig();
}

void CWizardModel::createReportRunner()
{
    _report = _create(RunnerMode::ReportOnly, true, nullptr);
}

std::shared_ptr<IWizardTestRunner> CWizardModel::freshRunner(RunnerMode mode)
{
    std::shared_ptr<IWizardTestRunner>& runner = _slot(mode);
    // No runner, or one never started, is answered as it is. After the Standard runner has run,
    // for example, a call stops it and puts a new Standard runner with the same report step, spec
    // and configuration in the slot.
    if (!runner || !runner->hasBeenStarted()) return runner;
    stopRunner(runner);
    // These are read from the old runner while it still sits in the slot; the assignment below
    // replaces it.
    std::shared_ptr<IWizardTestRunner> renewed = _create(mode, runner->hasReportStep(), runner->getSpecToValidate());
    if (renewed) renewed->getConfig() = runner->getConfig();
    runner = std::move(renewed);
    return runner;
}

QvResult CWizardModel::createArchiveRunner()
{
    // An earlier archive run is joined and dropped, and both flags are cleared, before a new
    // folder is made.
    stopArchiveRunner();
    _archive.reset();
    _archiveStarted = false;
    _reportPacked = false;

    QvString shortName;
    _parts.productAgent->getShortName(shortName);
    QvString folder;
    QvResult result = getPrivateTempFolder(folder);
    // The folder grows one private level at a time. For a short name Foo it becomes "<private
    // temp>/MorvaneLogs/FooWizardResult/", and any failure stops the loop.
    for (const QvString& part : {QvString(u"MorvaneLogs"), shortName + u"WizardResult"}) {
        if (result.failed()) break;
        folder += part;
        result = makeOwnFolder(folder);
        folder += u"/";
    }
    QvString resultFolder;
    // A new folder for this run, made from "rpt" inside that parent, comes back in resultFolder.
    if (result.succeeded()) result = QvDirectory::createTempDirectory(folder, u"rpt", resultFolder);
    if (result.failed()) {
        result.logError(u"No result folder for the report archive");
        return result;
    }
    // The path is kept both in the module global and in the list the destructor clears.
    gWizardModule._resultFolder = resultFolder;
    _resultFolders.push_back(resultFolder);
    _archive = _parts.archiveFactory(_parts.productAgent, _listener, gWizardModule._reportFolder, resultFolder);
    return QvResult(QvError::eNoError);
}

QvResult CWizardModel::startArchiveRunner()
{
    // A runner that has already started is never restarted; a new one is made with a new result
    // folder.
    if (!_archive || _archiveStarted) {
        const QvResult made = createArchiveRunner();
        if (made.failed()) return made;
    }
    // A factory answering null counts as eNoMemory.
    if (!_archive) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    _archiveStarted = true;
    return _archive->start();
}

void CWizardModel::stopArchiveRunner()
{
    // Only a runner that was started is joined, and the wait has no time limit.
    if (_archive && _archiveStarted) _archive->join(QvSync::kInfinite, true, true);
}

void CWizardModel::goToPage(int dialogId)
{
    if (_sheet) _sheet->setCurSelId(dialogId);
}

void CWizardModel::cancelToClose()
{
    if (_sheet) _sheet->cancelToClose();
}

void CWizardModel::stopRunner(const std::shared_ptr<IWizardTestRunner>& runner)
{
    if (!runner) return;
    // Open credential prompts are cancelled first, so a run blocked in a credentials dialog is
    // released and can stop.
    if (_parts.credentialUI) _parts.credentialUI->cancelPrompt();
    runner->stopRun();
}

void CWizardModel::stopAllRunners()
{
    // The list copies the four pointers, and stopRunner skips the empty ones.
    for (const auto& runner : {_standard, _advanced, _validation, _report}) stopRunner(runner);
    stopArchiveRunner();
}
