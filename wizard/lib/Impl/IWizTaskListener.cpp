/*
 * Defines the base end handler, which rejects every result unexamined.
 */
#include "wizard/lib/Impl/IWizTaskListener.h"

QvResult IWizTaskListener::handleFinished(const QvResult&)
{
    return QvResult::makeError(QvError::ePreconditionFailed, u"IWizTaskListener", QV_LOCATION);
}
