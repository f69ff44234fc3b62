#pragma once
// What a test of the Wizard test library tells the one who started it: its end
// (handleFinished, once per test), and for the tests that deliver results on the
// way, each result (specFound for connection detection, rangesReceived for the
// address-range download).

#include <memory>
#include <vector>

#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class WizConnectionSpecView;

class IWizTaskListener : public IFoundationObject
{
public:
    // The test's end with its result. The base answers ePreconditionFailed (2021)
    // "IWizTaskListener": a listener that hears ends overrides it.
    virtual QvResult handleFinished(const QvResult& result);
};

class IWizCdaTaskListener : public IWizTaskListener
{
public:
    // A working connection method, as soon as it was verified.
    virtual QvResult specFound(const std::shared_ptr<WizConnectionSpecView>& spec) = 0;
};

// One downloaded address range: three texts as the gateway sends them.
using WizAddressRange = std::vector<QvString>;

class IWizRangeTaskListener : public IWizTaskListener
{
public:
    virtual QvResult rangesReceived(const std::vector<WizAddressRange>& ranges) = 0;
};
