/*
 * Wraps one IWizInstance for the sequences. setCredentialUI and cancel discard the instance's
 * answers, while storeSpec passes its answer on.
 */
#include "wizard/lib/Scenario/CWizInstanceOwner.h"

#include "wizard/lib/Impl/IWizInstance.h"

CWizInstanceOwner::CWizInstanceOwner(std::shared_ptr<IWizInstance> instance) : _instance(std::move(instance)) {}

QvResult CWizInstanceOwner::setCredentialUI(std::shared_ptr<IWizCredentialUI> ui)
{
    static_cast<void>(_instance->setCredentialUI(std::move(ui)));
    return QvResult(QvError::eNoError);
}

QvResult CWizInstanceOwner::cancel()
{
    // reset's answer is discarded; cancel always answers eNoError.
    static_cast<void>(_instance->reset());
    return QvResult(QvError::eNoError);
}

QvResult CWizInstanceOwner::onCompleted()
{
    return QvResult(QvError::eNoError);
}

QvResult CWizInstanceOwner::storeSpec(const sockets::jinet::ConnectionSpec& spec, int32 flag)
{
    // Any nonzero flag, such as 2, becomes true.
    return _instance->storeConnectionSpec(spec, flag != 0);
}
