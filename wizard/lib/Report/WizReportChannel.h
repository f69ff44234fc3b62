#pragma once
// One writer's part of the technical report: three ordered line lists, one per
// report file (0 summary, 1 regular, 2 network test). Each line written is also
// copied to the backup log as "{<key %6X> <index %2u>} <line>" while the channel
// is attached to its report.
//
// The key orders the channels in the report files: the level in the high 16
// bits, the channel's number within the report in the low 16 bits (0 for the
// report's main channel).
//
// A channel keeps at most kMaxLines lines of each file: later lines are only
// counted (and not copied to the backup log), and the dump ends that file's lines
// with "... <count> more lines not kept".
//
// Every member may be called from any thread; one lock guards the lists, so
// the lines of one channel keep their order, also in the backup log.

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Report/WizReportClock.h"

class IWizReportChannels;
class QvFile;

class WizReportChannel
{
public:
    static constexpr uint32 kFileCount = 3;
    static constexpr std::size_t kMaxLines = 10000;

    // The backup sink is borrowed: whoever owns it detaches the channel before it goes.
    WizReportChannel(uint32 key, IWizReportChannels* backupSink, WizReportClock clock);
    virtual ~WizReportChannel() = default;
    // A channel of no report: it keeps its lines until it goes, and they reach no
    // file and no backup log.
    static std::shared_ptr<WizReportChannel> createDetached();
    WizReportChannel(const WizReportChannel&) = delete;
    WizReportChannel& operator=(const WizReportChannel&) = delete;

    // A line in the summary file, without time stamp.
    virtual QvResult write(const QvString& text);
    // A line in file index; with a time stamp it begins with "time: %8.3f / " and
    // the seconds since the program started. eBadParameter for an index above 2
    // (nothing is written), else eNoError, also for a line past kMaxLines.
    virtual QvResult write(const QvString& text, uint32 index, bool withTimeStamp);

    uint32 getKey() const { return _key; }

    // Writes every line of list index to the file, each followed by a line end,
    // then flushes the file; a list without lines writes and flushes nothing.
    // Write errors are not reported.
    void dump(uint32 index, QvFile& file);
    // Forgets every line; the channel stays attached.
    void clearLines();
    // Forgets every line and the backup sink: later lines reach no backup log.
    void detach();

private:
    const uint32 _key;
    const WizReportClock _clock;
    std::mutex _lock;
    IWizReportChannels* _backupSink;                        // guarded by _lock
    std::array<std::vector<QvString>, kFileCount> _lines;   // guarded by _lock
    std::array<uint32, kFileCount> _droppedLines{};          // guarded by _lock
};
