/*
 * Implements the status store of a plugin control: the status and the stop result share one mutex,
 * and setStatus hands each real change to the listeners manager, which uses the application pool
 * found when the control was constructed.
 */
#include "wizard/app/CommAgent/CPluginControlBase.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/app/CommAgent/CPluginApplication.h"

namespace {

std::shared_ptr<QvDynamicThreadPool> currentApplicationPool()
{
    CPluginApplication* application = CPluginApplication::getInstance();
    // getThreadPool makes the pool when none exists yet, so constructing a control can create it.
    return application == nullptr ? nullptr : application->getThreadPool();
}

} // namespace

CPluginControlBase::CPluginControlBase()
    : _mutex(u"CPluginControlBase"),
      _stopResult(QvError::eNoError),
      _listenersManager(u"CPluginControlBase::_listenersManager", currentApplicationPool())
{
}

CPluginControlBase::~CPluginControlBase() = default;

QvResult CPluginControlBase::getStatus(PluginStatus& status)
{
    QvMutexLock lock(_mutex);
    status = _status;
    return QvResult(QvError::eNoError);
}

QvResult CPluginControlBase::setStatus(PluginStatus status)
{
    QvMutexLock lock(_mutex);
    // Repeating the current status, such as ePS_Stopped on a new control, tells no listener.
    if (status == _status) return QvResult(QvError::eNoError);
    QvDebug::logMessage(0, nullptr, nullptr, u"%s(%s)", u"CPluginControlBase::setStatus()",
                        getPluginStatusName(status));
    _status = status;
    // The lambda captures status by value, so it stays valid after setStatus returns.
    _listenersManager.notify([status](IPluginStatusListener& listener) { return listener.statusChangeEvent(status); });
    return QvResult(QvError::eNoError);
}

QvResult CPluginControlBase::addStatusListener(const std::shared_ptr<IPluginStatusListener>& listener)
{
    return _listenersManager.add(listener);
}

QvResult CPluginControlBase::removeStatusListener(const std::shared_ptr<IPluginStatusListener>& listener)
{
    return _listenersManager.remove(listener);
}

QvResult CPluginControlBase::getStopResult(QvResult& out)
{
    QvMutexLock lock(_mutex);
    // _stopResult starts as eNoError, so a plugin that never set one reports success.
    out = _stopResult;
    return QvResult(QvError::eNoError);
}

void CPluginControlBase::setStopResult(const QvResult& result)
{
    QvMutexLock lock(_mutex);
    _stopResult = result;
}
