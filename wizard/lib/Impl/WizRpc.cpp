#include "wizard/lib/Impl/WizRpc.h"

QvResult WizRpc::startIpRangeDownload(uint32, const QvString&, const QvString&, const QvString&,
                                      const std::vector<uint32>&, const std::shared_ptr<WizConnectionSpecView>&,
                                      const std::shared_ptr<IWizRangeTaskListener>&)
{
    return QvResult::makeError(QvError::eNotImplemented, u"Address-range download not available", QV_LOCATION);
}

QvResult WizRpc::startSecureCommTest(uint32, const QvString&, const QvString&, const QvString&,
                                     const std::vector<uint32>&, const std::shared_ptr<WizConnectionSpecView>&,
                                     const std::shared_ptr<IWizTaskListener>&)
{
    return QvResult::makeError(QvError::eNotImplemented, u"Secure-communications test not available", QV_LOCATION);
}
