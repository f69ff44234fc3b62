#pragma once
// The summary of a test run: which proxy sources were tried and which worked,
// two notes, and the result texts of the tests. writeLines puts it into the
// summary file through the report's main channel.
//
// Every member may be called from any thread: one lock guards the fields, since
// a cancelled test may still set its result while the next run clears them.

#include <memory>
#include <mutex>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"

class WizReportChannel;

class WizReportSummary
{
public:
    explicit WizReportSummary(std::shared_ptr<WizReportChannel> channel);
    WizReportSummary(const WizReportSummary&) = delete;
    WizReportSummary& operator=(const WizReportSummary&) = delete;

    // The sources are merged into those already named.
    void addTriedSources(const sockets::jinet::JDetectorsHistory& sources);
    void addUsedSources(const sockets::jinet::JDetectorsHistory& sources);
    // The notes stay on once a test set them.
    void setDpdUseful(uint8 useful);
    void setPacFound(uint8 found);
    void setServerResult1(const QvString& text);
    void setServerResult2(const QvString& text);
    void setDnsResult(const QvString& text);
    void setSecureCommResult(const QvString& text);
    void setUdpResult(const QvString& text);
    void setAddressRangeResult(const QvString& text);

    // Writes the summary lines at index 0 of the channel: the server results and
    // an empty line (when the first is set), the tried and used sources, the
    // notes on DPD, PAC files and WPAD, "Additional test results:" with each
    // additional result indented by four blanks, and an empty line.
    void writeLines() const;
    // Forgets everything a run set.
    void clear();

private:
    struct Fields
    {
        sockets::jinet::JDetectorsHistory triedSources;
        sockets::jinet::JDetectorsHistory usedSources;
        uint8 pacFound = 0;
        uint8 dpdUseful = 0;
        QvString serverResult1;
        QvString serverResult2;
        QvString dnsResult;
        QvString secureCommResult;
        QvString udpResult;
        QvString addressRangeResult;
    };

    void _setText(QvString Fields::*field, const QvString& text);

    const std::shared_ptr<WizReportChannel> _channel;
    mutable std::mutex _lock;
    Fields _fields;   // guarded by _lock
};
