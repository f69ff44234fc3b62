#pragma once
// Suppresses records that repeat on one thread. A record equal to the thread's
// previous one (same level and texts, case-sensitive; the time is not compared) is
// only counted. When a different record comes, a record that came twice is emitted
// once more, and one that came N > 2 times is summed up in one record:
// "The last log message in this thread was repeated <N-1> time(s)\n\t\"<message>\"".
// Threads never suppress each other's records.

#include <string_view>

#include "runtime/Shared/Code/QvTypes.h"

class IQvLogRecordEmitter;

class QvLogRepeatFilter
{
public:
    QvLogRepeatFilter();
    ~QvLogRepeatFilter() = default;
    QvLogRepeatFilter(const QvLogRepeatFilter&) = delete;
    QvLogRepeatFilter& operator=(const QvLogRepeatFilter&) = delete;

    // Offers the record of the calling thread and answers whether the caller emits
    // it: false for a repeat, which is only counted; true for a new record, once the
    // repeats of the one before it are reported through the emitter; true also while
    // the filter is disabled or when the thread's state cannot be made. Process,
    // thread and message are whole zero-terminated texts with their lengths (an empty
    // one may have no characters at all), which make comparing cheap; function and
    // component are zero-terminated texts (null: empty), measured only when they
    // differ from the thread's previous record.
    bool admit(IQvLogRecordEmitter& emitter, int32 level, std::u16string_view process, std::u16string_view thread,
               const QvChar* function, const QvChar* component, std::u16string_view message);

    // Reports the calling thread's pending repeats and forgets its state, so that
    // its next record is new (a thread that ends or changes its log name).
    void flushThread(IQvLogRecordEmitter& emitter);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

private:
    // Tells this filter's thread states from those of a filter that lived before
    // (tests make loggers of their own): ids are never reused, addresses may be.
    const uint64 _id;
    bool _enabled = true;
};
