#pragma once
// The common part of the test hosts: the instance's task side, and the failure
// answer of a start that did not happen.

#include <memory>

#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Code/QvResult.h"
#include "wizard/lib/Impl/IWizTaskHost.h"

class WizTask;

class WizHost : public IFoundationObject
{
public:
    // The instance keeps its hosts, so a host does not keep the instance.
    explicit WizHost(const std::shared_ptr<IWizTaskHost>& host) : _host(host) {}

protected:
    // The instance; a start without one answers eBadStatus "Instance not running".
    QvResult lockTaskHost(std::shared_ptr<IWizTaskHost>& host) const
    {
        host = _host.lock();
        if (!host) return QvResult::makeError(QvError::eBadStatus, u"Instance not running", QV_LOCATION);
        return QvResult(QvError::eNoError);
    }

private:
    const std::weak_ptr<IWizTaskHost> _host;
};

// A host's answer for a failed start: the failure's code, with the line
// "Appended: <code> at <location>\n\t[<failure's message>]" (pass QV_LOCATION).
inline QvResult appendedAt(const QvResult& failure, const char* file, int32 line, const char* function)
{
    QvResult appended(QvError::eNoError);
    QvResult::appendResult(appended, failure, file, line, function);
    return appended;
}

// The common end of a host's start: submits the task, writes the additional
// tests' header when asked, and schedules the task's execute on the "Wizard"
// thread. eNoError, or the failure (the task is then no longer tracked), which
// the host answers with its own location appended.
QvResult submitAndSchedule(IWizTaskHost& host, const std::shared_ptr<WizTask>& task, bool additionalTest);
