/*
 * Hosts a UI function as a plugin, running it on a thread of its own with an apartment-threaded
 * COM setting. The factory makes each plugin with its own copy of the function. start replaces any
 * earlier UI thread, while stop and the destructor join the current one. All three do this under
 * _lock, so only one of them handles the thread at a time. The thread reports ePS_Started, runs
 * the function, stores its result as the stop result and only then reports ePS_Stopped, so a
 * listener woken by that status reads this run's result.
 */
#include "wizard/app/CWizardUIPlugin.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CPluginFactory.h"

namespace {

// The thread that runs the UI and reports the plugin's status around it. The
// plugin joins it before the control goes.
class CWizardUIThread final : public QvThread
{
public:
    CWizardUIThread(CPluginControlBase& control, const CWizardUIPlugin::UIRun& uiRun)
        : QvThread(u"CWizardUI", kComApartmentThreaded), _control(control), _uiRun(uiRun)
    {
    }

protected:
    QvResult run() override
    {
        _control.setStatus(ePS_Started);
        // An empty UIRun counts as a run that succeeded, so the thread goes straight on to the
        // stopped status with eNoError.
        const QvResult result = _uiRun ? _uiRun() : QvResult(QvError::eNoError);
        // Set before ePS_Stopped because the application runner reads the stop result as soon as
        // that status ends its wait.
        _control.setStopResult(result);
        _control.setStatus(ePS_Stopped);
        return result;
    }

private:
    CPluginControlBase& _control;
    const CWizardUIPlugin::UIRun _uiRun;
};

} // namespace

CWizardUIPlugin::CWizardUIPlugin(UIRun uiRun) : _uiRun(std::move(uiRun)), _lock(u"CWizardUIPlugin::_lock") {}

CWizardUIPlugin::~CWizardUIPlugin()
{
    // Held so the destructor cannot join and delete the thread while a start or stop on another
    // thread is handling it.
    QvMutexLock guard(_lock);
    _endUIThread();
}

std::shared_ptr<CPluginFactory> CWizardUIPlugin::makeFactory(UIRun uiRun)
{
    return CPluginFactory::make(u"WizardUI", CPluginFactory::kNotifyHostOnDeletion | CPluginFactory::kHoldsAppRef,
                                [uiRun = std::move(uiRun)]() -> std::unique_ptr<IPlugin> {
                                    // Each plugin copies the captured function, so the factory can
                                    // make any number of plugins from one UIRun.
                                    return std::make_unique<CWizardUIPlugin>(uiRun);
                                });
}

QvResult CWizardUIPlugin::queryInterface(const InterfaceId& id, std::shared_ptr<void>& out)
{
    if (id == IPlugin::kInterfaceId) {
        // The aliasing constructor makes out share ownership with the plugin, so the interface
        // pointer stays valid as long as out lives. shared_from_this needs an owning shared
        // pointer to the plugin to exist already.
        out = std::shared_ptr<void>(shared_from_this(), static_cast<IPlugin*>(this));
    } else if (id == IPluginControl::kInterfaceId) {
        out = std::shared_ptr<void>(shared_from_this(), static_cast<IPluginControl*>(this));
    } else {
        return QvResult(QvError::eInvalidType);
    }
    return QvResult(QvError::eNoError);
}

QvResult CWizardUIPlugin::start(const QvContainer&)
{
    if (CPluginApplication* application = CPluginApplication::getInstance()) {
        // Debug and statistics lines are on unless the command line switches them off.
        application->setLogForwardingFlags(application->getCommandLineSwitch(u"Debug", true),
                                           application->getCommandLineSwitch(u"Stat", true),
                                           application->getCommandLineSwitch(u"StatDb", false));
    }
    QvMutexLock guard(_lock);
    // A second start first waits for the earlier UI run to return, so two UI threads never run at
    // once.
    _endUIThread();
    _uiThread = std::make_unique<CWizardUIThread>(*this, _uiRun);
    if (const QvResult started = _uiThread->start(); started.failed()) {
        // Dropped so that a later stop or the destructor does not try to join a thread that never
        // ran.
        _uiThread.reset();
        return QvResult::errorReturned(started, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult CWizardUIPlugin::stop(const QvContainer&)
{
    QvMutexLock guard(_lock);
    _endUIThread();
    return QvResult(QvError::eNoError);
}

QvResult CWizardUIPlugin::canStop(bool& canStop)
{
    canStop = true;
    return QvResult(QvError::eNoError);
}

// A thread still running is never deleted under it: it is joined first.
void CWizardUIPlugin::_endUIThread()
{
    if (!_uiThread) return;
    _uiThread->requestStop();
    // The join has no time limit, so stop and the destructor block until the UI run returns.
    _uiThread->join(QvSync::kInfinite, false, true);
    _uiThread.reset();
}
