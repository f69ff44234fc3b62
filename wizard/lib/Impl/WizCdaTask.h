#pragma once
// The connection-detection test: runs the socket library's custom detection
// runner against one gateway and writes the run into the report as it goes (the
// PAC scripts, the proxies found, the connections detected and tested), hands
// every verified connection to the listener's specFound as a
// WizConnectionSpecView (task "CdaSpecAvail" on the scheduler's "Notify"
// thread), and ends with eNoError, or eNotFound (2008) "CDA finished without spec"
// when nothing was verified.
//
// WizOrloCdaTask, the test of the gateway protocol, also writes its two lines
// into the summary's server results.
//
// Everything runs on the "Wizard" thread.

#include <map>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Sniff/ICustomCdaRunner.h"
#include "wizard/lib/Impl/WizTask.h"

class IWizCdaSettingsReader;
class IWizCdaTaskListener;

class WizCdaTask : public WizTask
{
public:
    static constexpr int32 kExpectedProtocol = 1;
    static constexpr int32 kMaxCandidateLineLength = 200;
    static constexpr int32 kMaxServerResultLength = 64;

    WizCdaTask(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs, const QvString& protocolWord);

    // Makes the task's session and its detection runner.
    QvResult prepare();
    // The switches and the user proxy on the runner; the PAC parser switches on the session.
    QvResult applySettings(const IWizCdaSettingsReader& settings);
    void setServer(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                   const std::vector<uint32>& ports);
    void setCdaListener(std::shared_ptr<IWizCdaTaskListener> listener);

    QvResult execute(sockets::jscheduler::IScheduler& scheduler) override;

    // The runner's reports (ICustomCdaListener, through a forwarding adapter).
    void cdaStarted();
    void scriptDownloaded(const QvString& url, const QvString& text);
    void scriptProxyFound(const QvString& url, int32 kind, const QvString& text);
    void winHttpProxyFound(const QvString& url, const QvString& text);
    void proxyFound(int32 proxyType, const QvString& host, sockets::jscheduler::Ipv4Address ipv4,
                    const sockets::jscheduler::Ipv6Address& ipv6, uint16 port,
                    const sockets::jinet::JDetectorsHistory& history);
    void proxyDiscoveryFinished();
    void candidateDetected(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec);
    void candidatesReported();
    void specVerified(const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec);
    void cdaCompleted(const std::shared_ptr<sockets::jinet::ICustomCdaListener::CdaStat>& stat);

    // The address text of a proxy candidate (host name, IPv4, IPv6 as far as known).
    static QvString proxyAddressText(const QvString& host, sockets::jscheduler::Ipv4Address ipv4,
                                     const sockets::jscheduler::Ipv6Address& ipv6);
    // The numbered description of a connection (several lines in one text).
    static QvString describeConnection(uint32 number, const QvString& ipv4Address,
                                       const sockets::jinet::ConnectionSpec& spec);

protected:
    void onCancel() override;
    // The summary lines of the run: the number of connections the runner tested and,
    // when a connection was verified, the methods found ("1 Direct, 2 via HTTP proxy").
    virtual void writeServerResults(uint32 testedCount, const QvString* foundList);

    const QvString& protocolWord() const { return _protocolWord; }

private:
    struct PacRecord
    {
        bool hasOutput = false;
        QvString script;
        QvString proxyResult;
        QvString socksResult;
        QvString executionResult;
    };

    void _writeSection();
    void _writeHeader(const QvString& text);
    QvString _headerWithCount(const QvChar* format, uint32 count) const;
    QvString _headerWithName(const QvChar* format) const;

    std::shared_ptr<sockets::jinet::ICustomCdaRunner> _runner;
    const int32 _expectedProtocol = kExpectedProtocol;
    const QvString _protocolWord;
    std::shared_ptr<sockets::jinet::ICustomCdaListener> _adapter;
    std::shared_ptr<IWizCdaTaskListener> _cdaListener;
    QvString _ipv4Address;
    QvString _dnsName;
    std::vector<uint32> _ports;
    QvString _displayName;
    int32 _formatLimit = 0;
    QvString _sectionHeader;
    QvString _noneText;
    std::vector<QvString> _pendingLines;
    std::map<QvString, PacRecord> _pacRecords;
    uint32 _proxyCount = 0;
    uint32 _detectedCount = 0;
    uint32 _testedCount = 0;
    std::map<uint32, uint32> _foundMethods;
};

class WizOrloCdaTask final : public WizCdaTask
{
public:
    WizOrloCdaTask(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs);

protected:
    void writeServerResults(uint32 testedCount, const QvString* foundList) override;
};
