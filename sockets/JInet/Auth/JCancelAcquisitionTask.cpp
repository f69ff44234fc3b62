/*
 * Wraps a prompt's cancel in a pool task, so it runs off the prompt's busy thread; the task always
 * reports success.
 */
#include "sockets/JInet/Auth/JCancelAcquisitionTask.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/ICredentialsUI.h"

namespace sockets::jinet {

JCancelAcquisitionTask::JCancelAcquisitionTask(std::shared_ptr<ICredentialsUI> prompt)
    : QvTask(u"JCancelAcquisitionTask", 0), _prompt(std::move(prompt))
{
}

void JCancelAcquisitionTask::run(QvResult& result, QvThread&)
{
    _prompt->cancel();
    result = QvResult(QvError::eNoError);
}

} // namespace sockets::jinet
