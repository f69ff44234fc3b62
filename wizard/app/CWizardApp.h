#pragma once
// The wizard's application object: the application runner whose initial plugin
// is "WizardUI". It keeps the product agent for the run, makes the run's folders
// in the private temporary folder (CommAgent/PrivateTempFolder.h) and, in init,
// the two logging services: the caching service that writes the report copy of
// the log and the logging service that writes the main log.
//
// Folders, made together on the first request for any of them:
//   wizard folder  <private folder>MorvaneLogs/<short name>Wizard (with parents)
//   log folder     a new "log<8 hex digits>.TMP/" in the wizard folder, one per object
//   report folder  <log folder>Report
// A folder that cannot be made is not reported; without a log folder the paths
// are built without it.

#include <memory>
#include <mutex>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/app/CommAgent/CCommAgentApp.h"

class CKVLWizardProductAgent;
class ILoggingService;
class IServicesManager;

class CWizardApp final : public CCommAgentApp
{
public:
    explicit CWizardApp(std::shared_ptr<CKVLWizardProductAgent> productAgent);
    // Takes the statistics records back from logStatDb.
    ~CWizardApp() override;

    // Registers the caching logging service (report copy) under the
    // IRemoteLoggingService id and the logging service (main log, rotating
    // names) under the ILoggingService id, and sends the platform's statistics
    // records to logStatDb. eNoError; the services manager's lookup, the caching
    // service's init (an existing report copy: eExists) or a registration
    // failure with context.
    QvResult init() override;

    // The report folder (no trailing "/"); eNoError.
    QvResult getReportFolder(QvString& folder);
    // <log folder><short name>Wizard.log, the main log's name before rotation.
    QvResult getLogFilePath(QvString& path);
    // <report folder>/<short name>Wizard.log.
    QvResult getReportLogFilePath(QvString& path);
    const std::shared_ptr<CKVLWizardProductAgent>& getProductAgent() const { return _productAgent; }

private:
    void _makeFoldersOnce();
    QvString _logFileName() const;

    const std::shared_ptr<CKVLWizardProductAgent> _productAgent;
    std::mutex _foldersLock;
    bool _foldersMade = false;                           // guarded by _foldersLock
    QvString _logFolder;                                 // guarded by _foldersLock
    QvString _reportFolder;                              // guarded by _foldersLock
    std::shared_ptr<IServicesManager> _servicesManager;
    std::shared_ptr<ILoggingService> _loggingService;
};
