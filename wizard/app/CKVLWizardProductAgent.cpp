#include "wizard/app/CKVLWizardProductAgent.h"

#include "wizard/lib/Config/WizDefaultConfig.h"

namespace {

QvResult notYetBuilt(const char* file, int32 line, const char* function)
{
    QvResult result(QvError::eNoError);
    QvResult::appendResult(result, QvResult(QvError::eNotImplemented, u"KVLWizardProductAgent"), file, line, function);
    return result;
}

} // namespace

void CKVLWizardProductAgent::getShortName(QvString& name) const
{
    name = u"KVL";
}

void CKVLWizardProductAgent::getLongName(QvString& name) const
{
    name = u"Tessarin";
}

QvResult CKVLWizardProductAgent::createTestSequenceBuilder(std::shared_ptr<ITestSequenceBuilder>& builder)
{
    builder.reset();
    return notYetBuilt(QV_LOCATION);
}

QvResult CKVLWizardProductAgent::setDefaultConfig(QvContainer& config)
{
    writeDefaultConfig(config);
    return QvResult(QvError::eNoError);
}
