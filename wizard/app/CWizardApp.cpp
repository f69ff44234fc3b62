/*
 * Implements the application object. init looks up the services manager, then creates and
 * registers the caching logging service and the logging service that is built on top of it; only
 * after that does it keep both and install logStatDb as the statistics recorder, and the
 * destructor uninstalls it. The three path getters first make all the folders once through
 * _makeFoldersOnce, then read the folder fields under _foldersLock.
 */
#include "wizard/app/CWizardApp.h"

#include "comm/stats/StatisticsRecords.h"
#include "runtime/Shared/File/QvDirectory.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CommAgent/CCachingLoggingService.h"
#include "wizard/app/CommAgent/CLoggingService.h"
#include "wizard/app/CommAgent/LogStatDb.h"
#include "wizard/app/CommAgent/PluginLookup.h"
#include "wizard/app/CommAgent/PrivateTempFolder.h"

CWizardApp::CWizardApp(std::shared_ptr<CKVLWizardProductAgent> productAgent)
    : CCommAgentApp(u"WizardUI"), _productAgent(std::move(productAgent))
{
}

CWizardApp::~CWizardApp()
{
    // Passing nullptr means no recorder is left pointing at logStatDb once this object is gone.
    comm::stats::installStatisticsRecorder(nullptr);
}

QvResult CWizardApp::init()
{
    std::shared_ptr<IServicesManager> manager;
    if (const QvResult found = getServicesManager(manager); found.failed()) {
        return QvResult::errorReturned(found, QV_LOCATION);
    }
    QvString reportLogPath;
    QvString logPath;
    // Asking for either path makes the folders first, so the caching service's report log path
    // lies inside a report folder that has already been tried.
    getReportLogFilePath(reportLogPath);
    getLogFilePath(logPath);

    // CLoggingService takes the caching service in its constructor, so the caching service has to
    // exist and be initialised before it.
    const auto caching = std::make_shared<CCachingLoggingService>(reportLogPath);
    if (const QvResult initialised = caching->init(); initialised.failed()) {
        return QvResult::errorReturned(initialised, QV_LOCATION);
    }
    if (const QvResult added = addService<IRemoteLoggingService>(*manager, caching); added.failed()) {
        return QvResult::errorReturned(added, QV_LOCATION);
    }
    const auto logging = std::make_shared<CLoggingService>(caching, logPath, true);
    if (const QvResult added = addService<ILoggingService>(*manager, logging); added.failed()) {
        return QvResult::errorReturned(added, QV_LOCATION);
    }
    // These are reached only when every step succeeded; an early return leaves both members empty
    // and installs no recorder.
    _servicesManager = manager;
    _loggingService = logging;
    comm::stats::installStatisticsRecorder(&logStatDb);
    return QvResult(QvError::eNoError);
}

QvResult CWizardApp::getReportFolder(QvString& folder)
{
    // _makeFoldersOnce takes and releases _foldersLock itself, and the getter locks again only to
    // read. After the first call the folder fields are never written again.
    _makeFoldersOnce();
    std::lock_guard guard(_foldersLock);
    folder = _reportFolder;
    return QvResult(QvError::eNoError);
}

QvResult CWizardApp::getLogFilePath(QvString& path)
{
    _makeFoldersOnce();
    std::lock_guard guard(_foldersLock);
    path = _logFolder + _logFileName();
    return QvResult(QvError::eNoError);
}

QvResult CWizardApp::getReportLogFilePath(QvString& path)
{
    _makeFoldersOnce();
    std::lock_guard guard(_foldersLock);
    // Unlike the log folder, the report folder has no trailing "/", so one is added here: with
    // short name "KVL" this gives <log folder>Report/KVLWizard.log, while getLogFilePath gives
    // <log folder>KVLWizard.log.
    path = _reportFolder + u"/" + _logFileName();
    return QvResult(QvError::eNoError);
}

QvString CWizardApp::_logFileName() const
{
    QvString shortName;
    // The name is asked of the agent on each call rather than cached; with the agent's "KVL" the
    // result is "KVLWizard.log".
    _productAgent->getShortName(shortName);
    return shortName + u"Wizard.log";
}

void CWizardApp::_makeFoldersOnce()
{
    std::lock_guard guard(_foldersLock);
    if (_foldersMade) return;
    // The flag is set before any folder is tried, so a failure is never retried: later calls reuse
    // whatever _logFolder and _reportFolder hold, which may be empty.
    _foldersMade = true;

    QvString privateFolder;
    if (getPrivateTempFolder(privateFolder).succeeded()) {
        QvString shortName;
        _productAgent->getShortName(shortName);
        QvString wizardFolder;
        // The private folder is pasted directly before MorvaneLogs; with short name "KVL" this
        // yields <private folder>MorvaneLogs/KVLWizard.
        wizardFolder.format(u"%sMorvaneLogs%s%sWizard", privateFolder.getText(), u"/", shortName.getText());
        // The result is not checked; only the outcome of createTempDirectory decides whether
        // _logFolder is set.
        QvDirectory::createRecursive(wizardFolder);
        // The log folder comes with its trailing "/".
        QvString logFolder;
        if (QvDirectory::createTempDirectory(wizardFolder, u"log", logFolder).succeeded()) _logFolder = logFolder;
    }
    // This also runs when no log folder was made: _logFolder is then empty and the report folder
    // becomes the relative "Report". Its creation result is not checked either.
    _reportFolder = _logFolder + u"Report";
    QvDirectory::create(_reportFolder);
}
