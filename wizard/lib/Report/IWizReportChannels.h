#pragma once
// What the tests see of the technical report: the run's summary, new report
// channels, and the backup log that every channel line is copied to.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvString;
class WizReportChannel;
class WizReportSummary;

class IWizReportChannels
{
public:
    virtual ~IWizReportChannels() = default;

    // The summary of the run; eNoError.
    virtual QvResult getSummary(std::shared_ptr<WizReportSummary>& summary) = 0;
    // A new channel whose lines appear in the report files after those of every
    // lower level and of the channels of this level made before; eNoError.
    virtual QvResult createChannel(uint32 level, std::shared_ptr<WizReportChannel>& channel) = 0;
    // Queues a line for the backup log; eNoError.
    virtual QvResult writeBackupLine(const QvString& text) = 0;
};
