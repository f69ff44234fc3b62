#pragma once
// The "WizardUI" plugin: start runs the wizard's user interface on the UI thread
// "CWizardUI" (single-threaded apartment), which reports ePS_Started, runs the UI
// and reports ePS_Stopped with the UI's result as the plugin's stop result; that
// second status ends the application runner's wait.

#include <functional>
#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/app/CommAgent/CPluginControlBase.h"
#include "wizard/app/CommAgent/IPlugin.h"

class CPluginFactory;
class QvThread;

class CWizardUIPlugin final : public IPlugin, public CPluginControlBase
{
public:
    // The UI run; the wizard's is runWizardUI (WizardUIRun.h).
    using UIRun = std::function<QvResult()>;

    explicit CWizardUIPlugin(UIRun uiRun);
    // Stops and joins a UI thread that is left.
    ~CWizardUIPlugin() override;

    // The factory "WizardUI": flags 3 (the host is told of the deletion and an
    // application reference is held while the plugin lives).
    static std::shared_ptr<CPluginFactory> makeFactory(UIRun uiRun);

    bool isProxy() const override { return IPlugin::isProxy(); }
    QvResult check() const override { return IPlugin::check(); }

    // IPlugin's id: the plugin; IPluginControl's id: its control; any other id
    // eInvalidType (2026).
    QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) override;
    // Sets the log forwarding switches (debug on, statistics on, statistics
    // database off) and starts a new UI thread; a UI thread from an earlier start
    // is joined and deleted first. eNoError, or the thread start's failure.
    QvResult start(const QvContainer& parameters) override;
    // Asks the UI thread to stop, joins it without limit and deletes it. eNoError.
    QvResult stop(const QvContainer& parameters) override;
    // True; eNoError.
    QvResult canStop(bool& canStop) override;

private:
    void _endUIThread();

    const UIRun _uiRun;
    QvMutex _lock;
    std::unique_ptr<QvThread> _uiThread;   // guarded by _lock
};
