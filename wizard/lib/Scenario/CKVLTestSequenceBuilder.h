#pragma once
// The process's one test-sequence builder. It owns the test library instance
// for as long as it lives, turns a test configuration into the agents of a
// standard, advanced or validation sequence, opens the report files of each
// build and has the library's report write them at the end of a run.
//
// Sequences (steps): detection 10 with its found collector; the secure
// communications test 2 on the first spec found, passing it to the verified
// collector; the address-range download 3 and test 5 on the verified spec; DNS
// 1; UDP 2. Collectors are registered under key 1.
//
// Builds run on a runner's thread, setReportFolder on the UI thread; a lock
// keeps the report paths and the last standard sequence.

#include <array>
#include <memory>
#include <mutex>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/lib/Scenario/ITestSequenceBuilder.h"

class COrloConnectionSpecCollector;
class CTestScenario;
class CWizInstanceOwner;
class IWizInstance;
class WizCdaSettings;
class WizRpc;
struct SequenceKeys;

class CKVLTestSequenceBuilder final : public ITestSequenceBuilder
{
public:
    static constexpr int32 kCollectorKey = 1;

    // Installs the test library instance and makes the builder over it: eExists
    // (2009) "A builder for KVL already exists" while another builder lives.
    static QvResult create(std::shared_ptr<CKVLTestSequenceBuilder>& builder);
    // The same over an instance of the caller's.
    static QvResult create(std::shared_ptr<IWizInstance> instance, std::shared_ptr<CKVLTestSequenceBuilder>& builder);

    // Lets the instance go on a thread "Release_WizInstance" of its own and
    // waits for it, whatever thread drops the builder.
    ~CKVLTestSequenceBuilder() override;
    CKVLTestSequenceBuilder(const CKVLTestSequenceBuilder&) = delete;
    CKVLTestSequenceBuilder& operator=(const CKVLTestSequenceBuilder&) = delete;

    QvContainer createConfig() override;
    // Appends "/" unless the folder ends with one.
    void setReportFolder(const QvString& folder) override;
    QvResult buildStandardSequence(QvContainer& config, std::shared_ptr<ITestSequence>& sequence) override;
    QvResult buildAdvancedSequence(QvContainer& config, std::shared_ptr<ITestSequence>& sequence) override;
    // eNullPointer for a null spec.
    QvResult buildValidationSequence(QvContainer& config, const std::shared_ptr<WizConnectionSpecView>& spec,
                                     std::shared_ptr<ITestSequence>& sequence) override;
    QvResult writeReport() override;

    // Summary, regular, network-test and backup file paths.
    std::array<QvString, 4> getReportPaths();

private:
    explicit CKVLTestSequenceBuilder(std::shared_ptr<IWizInstance> instance);

    // What every build does first: the detection settings with the
    // configuration's switches applied, and the keys the builds read.
    QvResult _prepare(QvContainer& config, std::shared_ptr<WizCdaSettings>& settings, SequenceKeys& keys);
    QvResult _addDetection(CTestScenario& scenario, const SequenceKeys& keys,
                           const std::shared_ptr<WizCdaSettings>& settings,
                           const std::shared_ptr<COrloConnectionSpecCollector>& found);
    QvResult _addSecureCommTest(CTestScenario& scenario, const SequenceKeys& keys,
                                const std::shared_ptr<COrloConnectionSpecCollector>& found,
                                const std::shared_ptr<COrloConnectionSpecCollector>& verified,
                                std::shared_ptr<WizRpc>& rpcHost);
    QvResult _addRangeAgents(CTestScenario& scenario, const SequenceKeys& keys, const std::shared_ptr<WizRpc>& rpcHost,
                             const std::shared_ptr<COrloConnectionSpecCollector>& verified);
    // The DNS and UDP agents when their switches are on.
    QvResult _addAdditionalTests(CTestScenario& scenario, const SequenceKeys& keys);
    // Opens the report files of the run; a failure is logged, the run goes on without that file.
    void _openReportFiles();

    std::shared_ptr<IWizInstance> _instance;
    std::shared_ptr<CWizInstanceOwner> _owner;
    std::mutex _lock;
    std::array<QvString, 4> _reportPaths;           // guarded by _lock
    std::weak_ptr<CTestScenario> _lastStandard;      // guarded by _lock
};
