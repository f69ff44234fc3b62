#include "runtime/Shared/Debugging/QvLogRepeatFilter.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "runtime/Shared/Debugging/IQvLogRecordEmitter.h"
#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

constexpr uint32 kSummaryFirstSize = 256;
constexpr uint32 kSummarySizeLimit = 65534;

// The thread's previous record and how often it came in a row (0: none yet).
struct RepeatState
{
    uint64 owner = 0;
    QvLogEntry record{-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int32 count = 0;
};

// Set when the thread's state is destroyed: at thread end, and on the main thread
// at exit before the exit handlers run, which may still log. Records that come
// after that pass unfiltered instead of meeting a state that is gone.
thread_local constinit bool tRepeatStateGone = false;

struct ThreadRepeatState
{
    ThreadRepeatState() = default;
    ThreadRepeatState(const ThreadRepeatState&) = delete;
    ThreadRepeatState& operator=(const ThreadRepeatState&) = delete;
    ~ThreadRepeatState() { tRepeatStateGone = true; }

    std::unique_ptr<RepeatState> state;
};

thread_local ThreadRepeatState tRepeatState;
constinit std::atomic<uint64> gNextFilterId{1};

// The record's parts in the order they are compared; the level counts as one.
constexpr int32 kRecordParts = 6;

// The lengths first, then four units at a time: the texts are short, and an
// inline loop costs less than a library call.
bool sameText(const QvCompactString& stored, std::u16string_view text)
{
    const std::size_t count = text.size();
    if (count != stored.getLength()) return false;
    const QvChar* const left = text.data();
    const QvChar* const right = stored.getText();
    std::size_t index = 0;
    for (; count - index >= 4; index += 4) {
        uint64 leftUnits;
        uint64 rightUnits;
        std::memcpy(&leftUnits, left + index, sizeof leftUnits);
        std::memcpy(&rightUnits, right + index, sizeof rightUnits);
        if (leftUnits != rightUnits) return false;
    }
    for (; index < count; ++index) {
        if (left[index] != right[index]) return false;
    }
    return true;
}

// The same for a zero-terminated text (null: empty), compared without measuring it
// first: a stored text holds no zero, so a shorter text differs at its terminator
// and nothing after that is read. Four units a turn, each compared on its own.
[[gnu::always_inline]] inline bool sameText(const QvCompactString& stored, const QvChar* text)
{
    const uint32 count = stored.getLength();
    if (text == nullptr) return count == 0;
    const QvChar* const units = stored.getText();
    uint32 index = 0;
    for (; count - index >= 4; index += 4) {
        if (text[index] != units[index] || text[index + 1] != units[index + 1] ||
            text[index + 2] != units[index + 2] || text[index + 3] != units[index + 3])
            return false;
    }
    for (; index < count; ++index) {
        if (text[index] != units[index]) return false;
    }
    return text[count] == 0;
}

// A zero-terminated text as a view (null: empty).
std::u16string_view textView(const QvChar* text)
{
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// How many leading parts of the record equal the stored one (kRecordParts: all, a
// repeat). The message, which changes most, is compared last.
int32 equalLeadingParts(const RepeatState& state, int32 level, std::u16string_view process,
                        std::u16string_view thread, const QvChar* function, const QvChar* component,
                        std::u16string_view message)
{
    if (state.count == 0) return 0;
    const QvLogEntry& stored = state.record;
    if (stored.level != level) return 0;
    if (!sameText(stored.process, process)) return 1;
    if (!sameText(stored.thread, thread)) return 2;
    if (!sameText(stored.function, function)) return 3;
    if (!sameText(stored.component, component)) return 4;
    if (!sameText(stored.message, message)) return 5;
    return kRecordParts;
}

// Stores the record's parts from the first one that differs; the leading equal
// parts are already there. Inlined: every new record comes through here.
[[gnu::always_inline]] inline void storeRecord(QvLogEntry& stored, int32 equalParts, int32 level,
                                               std::u16string_view process, std::u16string_view thread,
                                               const QvChar* function, const QvChar* component,
                                               std::u16string_view message)
{
    auto assignText = [](QvCompactString& part, std::u16string_view text) {
        part.assign(text.data(), static_cast<uint32>(text.size()));
    };
    if (equalParts < 1) {
        stored.level = level;
        assignText(stored.process, process);
    }
    if (equalParts < 2) assignText(stored.thread, thread);
    if (equalParts < 3) assignText(stored.function, textView(function));
    if (equalParts < 4) assignText(stored.component, textView(component));
    assignText(stored.message, message);
}

void formatSummary(QvChar** out, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32 length = 0;
    QvCRTStrings::formatAllocated(out, kSummaryFirstSize, kSummarySizeLimit, format, args, &length);
    va_end(args);
}

// Emits what a run of `count` equal records still owes the log.
void reportRepeats(IQvLogRecordEmitter& emitter, const QvLogEntry& record, int32 count)
{
    if (count == 2) {
        emitter.emitRecord(record.level, record.process.getText(), record.thread.getText(),
                           record.function.getText(), record.component.getText(), record.message.getText());
    } else if (count > 2) {
        QvChar* summary = nullptr;
        formatSummary(&summary, u"The last log message in this thread was repeated %d time(s)\n\t\"%s\"", count - 1,
                      record.message.getText());
        if (summary == nullptr) return;
        emitter.emitRecord(record.level, record.process.getText(), record.thread.getText(),
                           record.function.getText(), record.component.getText(), summary);
        QvCRTStrings::freeWideBuffer(summary);
    }
}

// Stores the new record, then reports the run of the one it replaces: away from
// the common path, where records do not repeat.
[[gnu::noinline]] void storeAfterRepeats(IQvLogRecordEmitter& emitter, QvLogEntry& stored, int32 count,
                                         int32 equalParts, int32 level, std::u16string_view process,
                                         std::u16string_view thread, const QvChar* function,
                                         const QvChar* component, std::u16string_view message)
{
    const QvLogEntry previous = stored;
    storeRecord(stored, equalParts, level, process, thread, function, component, message);
    reportRepeats(emitter, previous, count);
}

} // namespace

QvLogRepeatFilter::QvLogRepeatFilter() : _id(gNextFilterId.fetch_add(1, std::memory_order_relaxed)) {}

bool QvLogRepeatFilter::admit(IQvLogRecordEmitter& emitter, int32 level, std::u16string_view process,
                              std::u16string_view thread, const QvChar* function, const QvChar* component,
                              std::u16string_view message)
{
    if (!_enabled || tRepeatStateGone) return true;
    std::unique_ptr<RepeatState>& threadState = tRepeatState.state;
    if (threadState == nullptr || threadState->owner != _id) {
        threadState.reset(new (std::nothrow) RepeatState);
        if (threadState == nullptr) return true;
        threadState->owner = _id;
    }
    RepeatState& state = *threadState;
    const int32 equalParts = equalLeadingParts(state, level, process, thread, function, component, message);
    if (equalParts == kRecordParts) {
        ++state.count;
        return false;
    }
    // The state is settled before anything is emitted: a record receiver that logs
    // on this thread meets the new record, not a half-updated one.
    const int32 previousCount = std::exchange(state.count, 1);
    if (previousCount >= 2) {
        storeAfterRepeats(emitter, state.record, previousCount, equalParts, level, process, thread, function,
                          component, message);
    } else {
        storeRecord(state.record, equalParts, level, process, thread, function, component, message);
    }
    return true;
}

void QvLogRepeatFilter::flushThread(IQvLogRecordEmitter& emitter)
{
    if (tRepeatStateGone) return;
    std::unique_ptr<RepeatState> state = std::move(tRepeatState.state);
    if (state == nullptr || state->owner != _id) return;
    reportRepeats(emitter, state->record, state->count);
}
