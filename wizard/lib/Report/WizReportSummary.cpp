/*
 * Gathers a run's summary fields from any thread under one lock, and writes them once as lines of
 * the main channel's summary list. Setters merge sources and notes with a bitwise OR and replace
 * result texts. writeLines works on a copy of the fields, and clear restores the defaults for the
 * next run.
 */
#include "wizard/lib/Report/WizReportSummary.h"

#include <utility>

#include "wizard/lib/Report/WizReportChannel.h"

using sockets::jinet::JDetectorsHistory;

WizReportSummary::WizReportSummary(std::shared_ptr<WizReportChannel> channel) : _channel(std::move(channel)) {}

void WizReportSummary::addTriedSources(const JDetectorsHistory& sources)
{
    const std::lock_guard<std::mutex> guard(_lock);
    // The sources are merged with |=, so sources named by earlier tests stay named.
    _fields.triedSources |= sources;
}

void WizReportSummary::addUsedSources(const JDetectorsHistory& sources)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _fields.usedSources |= sources;
}

void WizReportSummary::setDpdUseful(uint8 useful)
{
    const std::lock_guard<std::mutex> guard(_lock);
    // This is a bitwise OR, so a later 0 never clears the note: 1 followed by 0 leaves 1.
    _fields.dpdUseful |= useful;
}

void WizReportSummary::setPacFound(uint8 found)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _fields.pacFound |= found;
}

void WizReportSummary::setServerResult1(const QvString& text) { _setText(&Fields::serverResult1, text); }
void WizReportSummary::setServerResult2(const QvString& text) { _setText(&Fields::serverResult2, text); }
void WizReportSummary::setDnsResult(const QvString& text) { _setText(&Fields::dnsResult, text); }
void WizReportSummary::setSecureCommResult(const QvString& text) { _setText(&Fields::secureCommResult, text); }
void WizReportSummary::setUdpResult(const QvString& text) { _setText(&Fields::udpResult, text); }
void WizReportSummary::setAddressRangeResult(const QvString& text) { _setText(&Fields::addressRangeResult, text); }

// The six text setters share this one locked assignment through a member pointer.
void WizReportSummary::_setText(QvString Fields::*field, const QvString& text)
{
    const std::lock_guard<std::mutex> guard(_lock);
    _fields.*field = text;
}

void WizReportSummary::writeLines() const
{
    // A copy, so the channel is written without holding the summary's lock.
    Fields fields;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        fields = _fields;
    }
    WizReportChannel& channel = *_channel;
    if (fields.serverResult1.getLength() > 0) {
        channel.write(fields.serverResult1);
        // The second server result is written only when the first one is set.
        if (fields.serverResult2.getLength() > 0) channel.write(fields.serverResult2);
        // An empty text becomes an empty line in the file.
        channel.write(QvString());
    }
    channel.write(QvString(u"Tried these proxy sources: ") + fields.triedSources.toString().getText());
    channel.write(QvString(u"Used these proxy sources:  ") + fields.usedSources.toString().getText());
    if (fields.dpdUseful != 0) channel.write(u"Note: DPD was useful.");
    if (fields.pacFound != 0) channel.write(u"Note: PAC files were found.");
    // The names above show the first word only; so does this note.
    if ((fields.usedSources.getFirst() & JDetectorsHistory::kWpad) != 0)
        channel.write(u"Note: Found a connection with WPAD");
    // This heading is written even when all four results are empty.
    channel.write(u"Additional test results:");
    // The results come in a fixed order: DNS, secure communication, UDP, address range. Empty ones
    // are skipped.
    for (const QvString* result :
         {&fields.dnsResult, &fields.secureCommResult, &fields.udpResult, &fields.addressRangeResult}) {
        if (result->getLength() > 0) channel.write(QvString(u"    ") + result->getText());
    }
    channel.write(QvString());
}

void WizReportSummary::clear()
{
    const std::lock_guard<std::mutex> guard(_lock);
    _fields = Fields();
}
