#pragma once
// Reads and writes one connection record in a registry key. Two layouts exist:
// - the LastGood layout ("ConnectionInfo/LastGood/Proto<n>"): "Proto", "Method",
//   "TargetPort", "Flags";
// - the Host layout (the "Manual" entries and the legacy "LastGood/0000" and "0001"):
//   "Proto" 0 to 3, "Method", "Host" ("0.0.0.0:<target port>"), "Flags".
// Both add "Proxy" and "ProxySource" for the proxy methods (2 HTTP, 4 SOCKS) and
// "OriginalDetector" (the source). A record that fails a check reads as absent; the
// record given is then left unchanged. Writes ignore the failures of single values.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvRegEntry;

namespace sockets::jinet {

struct ConnectionSpec;
struct JStoredSpecRecord;

class JStoredSpecEntry
{
public:
    JStoredSpecEntry() = delete;

    // The LastGood layout: "Proto" must equal the index (missing reads as -1),
    // "Method" 1 to 32, "TargetPort" 1 to 65535; for methods 2 and 4 "Proxy" must be a
    // "host:port" text (ports 1 to 65535), else it is not read. "OriginalDetector"
    // missing or outside 1 to 4 reads as 2 (LastGood).
    static bool readLastGood(QvRegEntry& key, int32 protocolIndex, JStoredSpecRecord& record);
    // The Host layout with the same checks of method, proxy and source.
    static bool readHostLayout(QvRegEntry& key, JStoredSpecRecord& record);

    // Writes the LastGood layout in one write of the key (QvRegEntry::changeValues),
    // so that a reader never finds part of an older record beside the new one;
    // for methods other than 2 and 4 "Proxy" and "ProxySource" are deleted;
    // "OriginalDetector" is written only when the source is not 2 (LastGood),
    // else an older value stays.
    static void writeLastGood(QvRegEntry& key, const JStoredSpecRecord& record);
    // Writes a hand-entered flat spec in the Host layout with "OriginalDetector" 1;
    // "Proxy" and "ProxySource" only when it has a proxy type (else they stay).
    static void writeManual(QvRegEntry& key, const ConnectionSpec& spec);
    // Marks the entry as a placeholder that every reader rejects ("Proto" -1).
    static void writePlaceholder(QvRegEntry& key);

    // The "Host" text of a target port: "0.0.0.0:<port>".
    static QvString hostText(uint16 targetPort);
};

} // namespace sockets::jinet
