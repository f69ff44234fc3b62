#pragma once
// Crash dumps in the log. A dump thread writes a dump of the exception (the
// registers, the crashing thread's stack, the loaded modules) into a file that
// leaves no trace in its folder, compresses it (zlib, level 9) and logs it as
// Base64 between "MDUMP BEGIN <characters>" and "MDUMP END", 900 characters per
// "MDUMP=" line. A reader restores the dump by joining the text after "MDUMP=",
// decoding the Base64 and inflating the zlib stream.

#include <cstddef>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Debugging/QvExceptionCodes.h"

namespace platform::crash {
class CrashDumpFile;
}
class QvString;

class QvMiniDump
{
public:
    QvMiniDump() = delete;

    // Characters of Base64 per "MDUMP=" line.
    static constexpr uint32 kLineLength = 900;

    // Writes and logs a dump of the exception (null: the module list only) on a
    // dump thread and waits up to waitMs for it; one dump at a time. Nonzero when
    // the dump was written and logged; 0 on failure or time-out (the dump thread
    // then goes on and may still log the dump later).
    static int32 createDump(const QvExceptionPointers* pointers, uint32 waitMs);

    // The dump folder; empty (or null) makes the next dump use
    // "<temporary folder>/MorvaneDumps/" again. Logs the setting at level 0.
    // Always eNoError.
    static int32 setFolder(const QvChar* folder);
    static QvString getFolder();

    // Maps the written dump file and passes its bytes to compressAndLogData.
    static int32 compressAndLog(platform::crash::CrashDumpFile& file);
    // Compresses the dump (zlib stream, level 9, in one call; incompressible data
    // fits too), zeroes the dump's bytes and logs the compressed ones. Nonzero when
    // logged.
    static int32 compressAndLogData(uint8* data, std::size_t size);
    // Logs the bytes as the MDUMP block. Nonzero when logged; 0 for no bytes.
    static int32 logDumpData(const uint8* bytes, std::size_t length);
};
