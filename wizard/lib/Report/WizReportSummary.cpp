#include "wizard/lib/Report/WizReportSummary.h"

#include <utility>

#include "wizard/lib/Report/WizReportChannel.h"

using sockets::jinet::JDetectorsHistory;

WizReportSummary::WizReportSummary(std::shared_ptr<WizReportChannel> channel) : _channel(std::move(channel)) {}

void WizReportSummary::addTriedSources(const JDetectorsHistory& sources)
{
    _triedSources |= sources;
}

void WizReportSummary::addUsedSources(const JDetectorsHistory& sources)
{
    _usedSources |= sources;
}

void WizReportSummary::setDpdUseful(uint8 useful)
{
    _dpdUseful |= useful;
}

void WizReportSummary::setPacFound(uint8 found)
{
    _pacFound |= found;
}

void WizReportSummary::setServerResult1(const QvString& text) { _serverResult1 = text; }
void WizReportSummary::setServerResult2(const QvString& text) { _serverResult2 = text; }
void WizReportSummary::setDnsResult(const QvString& text) { _dnsResult = text; }
void WizReportSummary::setSecureCommResult(const QvString& text) { _secureCommResult = text; }
void WizReportSummary::setUdpResult(const QvString& text) { _udpResult = text; }
void WizReportSummary::setAddressRangeResult(const QvString& text) { _addressRangeResult = text; }

void WizReportSummary::writeLines() const
{
    WizReportChannel& channel = *_channel;
    if (_serverResult1.getLength() > 0) {
        channel.write(_serverResult1);
        if (_serverResult2.getLength() > 0) channel.write(_serverResult2);
        channel.write(QvString());
    }
    channel.write(QvString(u"Tried these proxy sources: ") + _triedSources.toString().getText());
    channel.write(QvString(u"Used these proxy sources:  ") + _usedSources.toString().getText());
    if (_dpdUseful != 0) channel.write(u"Note: DPD was useful.");
    if (_pacFound != 0) channel.write(u"Note: PAC files were found.");
    // The names above show the first word only; so does this note.
    if ((_usedSources.getFirst() & JDetectorsHistory::kWpad) != 0)
        channel.write(u"Note: Found a connection with WPAD");
    channel.write(u"Additional test results:");
    for (const QvString* result : {&_dnsResult, &_secureCommResult, &_udpResult, &_addressRangeResult}) {
        if (result->getLength() > 0) channel.write(QvString(u"    ") + result->getText());
    }
    channel.write(QvString());
}

void WizReportSummary::clear()
{
    _triedSources = JDetectorsHistory();
    _usedSources = JDetectorsHistory();
    _pacFound = 0;
    _dpdUseful = 0;
    for (QvString* result :
         {&_serverResult1, &_serverResult2, &_dnsResult, &_secureCommResult, &_udpResult, &_addressRangeResult}) {
        result->clear();
    }
}
