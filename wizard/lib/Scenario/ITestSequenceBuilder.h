#pragma once
// Builds the test sequences of the wizard's runs from their test configuration
// and writes the technical report at the end of a run. One builder serves the
// whole process; the runners share it.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"

class ITestSequence;
class WizConnectionSpecView;

class ITestSequenceBuilder
{
public:
    virtual ~ITestSequenceBuilder() = default;

    // A new, empty configuration.
    virtual QvContainer createConfig() = 0;
    // The folder the report files of the next build go to.
    virtual void setReportFolder(const QvString& folder) = 0;
    // The standard detection. eExists (2009) while the sequence of the last
    // standard build is still alive: that sequence is handed out again.
    virtual QvResult buildStandardSequence(QvContainer& config, std::shared_ptr<ITestSequence>& sequence) = 0;
    // The advanced detection: every spec found counts as verified.
    virtual QvResult buildAdvancedSequence(QvContainer& config, std::shared_ptr<ITestSequence>& sequence) = 0;
    // The validation of one connection spec, which the sequence already holds.
    virtual QvResult buildValidationSequence(QvContainer& config, const std::shared_ptr<WizConnectionSpecView>& spec,
                                             std::shared_ptr<ITestSequence>& sequence) = 0;
    // Writes the report files of the run: the report's answer, or
    // ePreconditionFailed (2021) without a library instance or report.
    virtual QvResult writeReport() = 0;
};
