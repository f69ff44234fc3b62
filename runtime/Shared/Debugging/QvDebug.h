#pragma once
// The runtime's single log call, its thread log names and location texts, the
// assertions, and the crash handling that turns faults into log lines.
//
// Levels: -1 untagged, 0 debug, 1 information, 2 warning, 3 error, 4 records for
// the record receivers only (no line), 5 statistics, 6 critical (crash, assertion
// and deadlock reports). Function and component are wide texts or null.
//
// Each log call becomes a record (level, time stamp, process name, thread log
// name, function, component, message). Records that repeat on one thread are
// summed up (QvLogRepeatFilter), the first 100 of the run are kept until the log
// forwarder is installed (QvLogCache), and every record goes to the forwarder,
// which writes the log files with QvLogFormatter's line layout. All members may be
// called from any thread; logging never fails towards its caller.

#include <cstdint>
#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Debugging/QvExceptionCodes.h"

class QvCompactString;
class QvLogFormatter;
class QvLogger;
class QvLogRecordSink;
class QvLogWriter;
class QvString;

class QvDebug
{
public:
    QvDebug() = delete;

    // --- Logging ---

    // The log call: formats the message printf-style (at most 65533 characters)
    // and passes the record on. A null or empty format logs nothing.
    static void logMessage(int32 level, const QvChar* function, const QvChar* component, const QvChar* format, ...);
    // Hands one finished record to the cache and the forwarder (no repeat filter).
    static void emitRecord(int32 level, const QvChar* process, const QvChar* thread, const QvChar* function,
                           const QvChar* component, const QvChar* message);

    // The process-wide logger, made on first use (exactly once, also when the first
    // calls race); null only when it could not be made.
    static QvLogger* getLogger();

    // Installs the log forwarder: eNotInitialized without a logger, eBadParameter
    // for an empty sink, eExists when one is installed (it stays), else eNoError.
    // Replay mode 1 hands it the cached records and caching goes on; 2 hands them
    // over once, then empties the cache and stops caching; other modes replay nothing.
    static int32 installLogForwarder(std::shared_ptr<QvLogRecordSink> sink, int32 replayMode);
    // Removes the forwarder; eNoError (eNotInitialized without a logger).
    static int32 uninstallLogForwarder();

    // Names the calling thread in its records. Ends the current name first (which
    // reports the thread's pending repeats). A null name is ignored.
    static void setThreadLogName(const QvChar* name);
    // Removes the thread's name and reports its pending repeats.
    static void endThreadLogName();
    // out = the name and true; without one, the decimal per-thread number and false.
    static bool getThreadLogName(QvCompactString& out);
    static bool getThreadLogName(QvString& out);

    // At first the executable's file name without folder and extension.
    static QvCompactString getProcessName();
    static void setProcessName(const QvChar* name);

    // Level-0 records make lines only while the debug level is on (off at start).
    static void enableDebugLevel(bool enable);
    static bool isDebugLevelEnabled();
    // Lines carry the thread part while this is on (on at start).
    static void showThreadNames(bool show);
    static bool areThreadNamesShown();

    // The logger's formatter: eNoError, or eNotInitialized without logger or formatter.
    static int32 getLogFormatter(std::shared_ptr<QvLogFormatter>& out);
    // Writes "Log file started at <time stamp>" straight to the writer (no record).
    static void writeLogFileHeader(QvLogWriter& writer);

    // out = prefix (empty when null) + ", " + lower-cased base name of file + ":" + line,
    // the appended part cut to 255 characters.
    static void formatLocation(QvString& out, const QvChar* prefix, const char* file, int32 line);
    // The location text of a source position given as QV_LOCATION (__func__ is a
    // narrow name): formatLocation with the function name as prefix.
    static QvString locationText(const char* file, int32 line, const char* function);
    // A narrow function name (__func__) as a wide text; null gives an empty text.
    static QvString widenFunctionName(const char* function);

    // --- Assertions ---

    // Logs "Assertion failure at <location>" at level 6 (contract checks then raise
    // 0xE000000A, see QvContract.h).
    static void logAssertion(const QvChar* location);
    // Logs "Assertion failure at <location>. <text>" at level 6 (the text formatted,
    // at most 511 characters), then reports the call stack; the caller goes on.
    static void logAssertionFormat(const QvChar* format, const QvChar* location, ...);
    // As logAssertionFormat without the call-stack report; the text is formatted
    // into the caller's buffer (bufferSize characters with the terminator) or, with
    // a null buffer, into one of 512 characters.
    static void logAssertionBuffer(QvChar* buffer, uint32 bufferSize, const QvChar* format, const QvChar* location,
                                   ...);

    // --- Crash handling ---

    // Raise 0xE0000009 (pure virtual call) and 0xE000000C (std::terminate), both
    // non-continuable, which end the process through the unhandled-exception filter.
    [[noreturn]] static void pureCallHandler();
    [[noreturn]] static void terminateHandler();
    // The C run time's invalid-parameter handler: raises 0xE000000B.
    static void invalidParameterHandler(const QvChar* expression, const QvChar* function, const QvChar* file,
                                        uint32 line, uintptr_t reserved);

    // Installs the unhandled-exception filter and answers the previous one. The
    // first install of QvDebugExceptionHandler also adds firstChanceHandler as the
    // first first-chance handler, unless the runtime setting
    // DisableFirstChanceExTracking (area "QvRT") is non-zero. Any filter starts the
    // crash reporter thread, which writes the reports of faulting threads.
    static QvExceptionFilter setExceptionFilter(QvExceptionFilter filter);
    // Removes the first-chance handler added by setExceptionFilter; false when none.
    static bool removeFirstChanceHandler();
    // Logs "First chance <name> at <address>" at level 2 for the faults of its list;
    // answers 0 (continue search).
    static int32 firstChanceHandler(QvExceptionPointers* pointers);
    // Sets the process-wide first-chance guard (while set, first chances are not
    // logged) and answers its previous value.
    static bool suppressFirstChanceLogging(bool suppress);

    // Writes a call-stack report of the calling thread (a dump and a stack walk,
    // through the exception 0xE0000002, handled on the spot) and returns.
    static void reportCallStack();
    // The guarded block's filter of reportCallStack: for 0xE0000002 writes the dump
    // and the stack walk and answers -1 (continue execution), else 0.
    static int32 callStackFilter(QvExceptionPointers* pointers);

    // The crash report of an exception: "*** Crash ***", the exception line and the
    // line of its kind.
    static void logCrash(const QvExceptionRecord& record);
    // "EBP walk -> " and the addresses of at most 63 frames.
    static void logStackWalk(uintptr_t framePointer, uintptr_t instructionAddress);
    // The loaded modules between the "LOADED MODULES DUMP" markers.
    static void logLoadedModules();
    // The name of an exception code; "Unknown exception" for a code without one.
    static const QvChar* getExceptionName(uint32 code);

    // The runtime switches (DisableFirstChanceExTracking, ...) come from a reader
    // that the runtime globals install: the registry-backed one looks the 32-bit
    // value up under "SOFTWARE/Vaskel/<area>/" and its executable-specific subkey,
    // HKCU before HKLM. True and the value when found, false (value untouched) when
    // not found or no reader is installed.
    using RuntimeSettingReader = bool (*)(const QvChar* area, const QvChar* valueName, int32& value);
    static bool readRuntimeSetting(const QvChar* area, const QvChar* valueName, int32& value);
    // Installs the reader (null: none) and answers the previous one.
    static RuntimeSettingReader setRuntimeSettingReader(RuntimeSettingReader reader);

    // For the runtime globals at start-up: installs the pure-call and terminate
    // handlers, then QvDebugExceptionHandler through setExceptionFilter; answers the
    // filter it replaced. (The C run time's invalid-parameter handler has no
    // counterpart here; invalidParameterHandler is there for callers that detect one.)
    static QvExceptionFilter installRuntimeHandlers();
    // At exit: removes the first-chance handler and re-installs the given filter.
    static void removeRuntimeHandlers(QvExceptionFilter previousFilter);

    // --- For tests ---

    // Puts the sink in place of the forwarder without replay and answers the
    // previous one (empty: none), so that captures can nest and restore.
    static std::shared_ptr<QvLogRecordSink> exchangeLogForwarder(std::shared_ptr<QvLogRecordSink> sink);
    // Reports the calling thread's pending repeats and forgets its last record, so
    // that a capture starts clean.
    static void flushThreadRepeats();
};

// The runtime's unhandled-exception filter: logs the crash report, writes the dump,
// the stack walk and the module list, and answers 1 (the process ends). A
// breakpoint gets only the crash report and 0 (continue search). Entered again on
// a thread that is already inside it, it logs "QvDebugExceptionHandler crashed !"
// and answers 1.
int32 QvDebugExceptionHandler(QvExceptionPointers* pointers);
