#pragma once
// Stub plugins and listeners of the plugin-framework tests.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "wizard/app/CommAgent/CPluginControlBase.h"
#include "wizard/app/CommAgent/IPlugin.h"
#include "wizard/app/CommAgent/IPluginStatusListener.h"

namespace plugin_framework_test {

// A plugin with a control; counts the live instances.
class StubPlugin final : public IPlugin, public CPluginControlBase
{
public:
    static inline std::atomic<int> sLiving{0};

    StubPlugin() { ++sLiving; }
    ~StubPlugin() override { --sLiving; }

    bool isProxy() const override { return IPlugin::isProxy(); }
    QvResult check() const override { return IPlugin::check(); }

    QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) override
    {
        if (id != IPluginControl::kInterfaceId) return QvResult(QvError::eInvalidType);
        out = std::shared_ptr<void>(shared_from_this(), static_cast<IPluginControl*>(this));
        return QvResult(QvError::eNoError);
    }

    QvResult start(const QvContainer&) override { return setStatus(ePS_Started); }
    QvResult stop(const QvContainer&) override { return setStatus(ePS_Stopped); }
    QvResult canStop(bool& canStop) override
    {
        canStop = true;
        return QvResult(QvError::eNoError);
    }
};

// Records the statuses it hears with the thread that told it.
class RecordingStatusListener final : public IPluginStatusListener
{
public:
    // Runs in the callback before the status is recorded (may block).
    std::function<void()> onCall;

    QvResult statusChangeEvent(PluginStatus status) override
    {
        if (onCall) onCall();
        std::lock_guard lock(_lock);
        _heard.push_back({status, std::this_thread::get_id()});
        return QvResult(QvError::eNoError);
    }

    struct Heard
    {
        PluginStatus status;
        std::thread::id thread;
    };

    std::vector<Heard> heard()
    {
        std::lock_guard lock(_lock);
        return _heard;
    }

private:
    std::mutex _lock;
    std::vector<Heard> _heard;
};

} // namespace plugin_framework_test
