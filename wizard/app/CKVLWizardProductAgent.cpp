/*
 * Supplies the product's fixed short and long names and builds its test objects: the test-sequence
 * builder through CKVLTestSequenceBuilder::create, and the default configuration through
 * writeDefaultConfig.
 */
#include "wizard/app/CKVLWizardProductAgent.h"

#include "wizard/lib/Config/WizDefaultConfig.h"
#include "wizard/lib/Scenario/CKVLTestSequenceBuilder.h"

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
    std::shared_ptr<CKVLTestSequenceBuilder> made;
    const QvResult created = CKVLTestSequenceBuilder::create(made);
    if (created.failed()) {
        // Clears whatever the caller passed in, so a failed call never leaves an older builder in
        // the out-parameter.
        builder.reset();
        return QvResult::propagate(created, u"KVLWizardProductAgent", QV_LOCATION);
    }
    builder = std::move(made);
    return created;
}

QvResult CKVLWizardProductAgent::setDefaultConfig(QvContainer& config)
{
    writeDefaultConfig(config);
    return QvResult(QvError::eNoError);
}
