#pragma once
// Names the product the wizard serves and builds its test objects. One is made
// at start-up and shared by the application object, the UI and the runners.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"

class ITestSequenceBuilder;

class CKVLWizardProductAgent
{
public:
    CKVLWizardProductAgent() = default;
    virtual ~CKVLWizardProductAgent() = default;
    CKVLWizardProductAgent(const CKVLWizardProductAgent&) = delete;
    CKVLWizardProductAgent& operator=(const CKVLWizardProductAgent&) = delete;

    // "KVL": the first part of the wizard's folder, log file and archive names.
    virtual void getShortName(QvString& name) const;
    // "Tessarin": names the product's own log folders.
    virtual void getLongName(QvString& name) const;
    // Makes the process-wide test-sequence builder; a failure (eExists while
    // one lives) carries the context "KVLWizardProductAgent".
    virtual QvResult createTestSequenceBuilder(std::shared_ptr<ITestSequenceBuilder>& builder);
    // Writes the product's default test configuration into config (writeDefaultConfig);
    // eNoError.
    virtual QvResult setDefaultConfig(QvContainer& config);
};
