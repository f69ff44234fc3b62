/*
 * Signals a watchdog's named event when this process reports a deadlock, and never leaves a new
 * event behind. setGlobalDeadlockEvent derives a three-letter lower-case prefix from the
 * executable's base name. It then has findOSDParent walk parent links upward while process names
 * keep that prefix, formats the event name from the prefix and the top-most match, and opens the
 * event. The event is set only when it already existed.
 */
#include "runtime/Code/Security/QvGlobalDeadlockEvent.h"

#include <string>

#include "platform/process/ProcessEntry.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"
#include "runtime/Shared/Threads/QvEvent.h"

namespace {

constexpr int32 kPrefixLength = 3;
// Longer chains than this are not process trees.
constexpr int32 kMaximumChainLength = 4096;

// The first conversion only measures, and its count includes the terminator, which setLength
// drops; a failed buffer returns an empty string.
QvString lowerCaseWide(const std::string& utf8)
{
    QvString wide;
    const int32 units = QvTextConversion::utf8ToUTF16(nullptr, utf8.c_str(), 0, true);
    QvChar* buffer = wide.getWritableBuffer(static_cast<uint32>(units));
    if (buffer == nullptr) return wide;
    QvTextConversion::utf8ToUTF16(buffer, utf8.c_str(), units, true);
    wide.setLength(units - 1);
    wide.toLower();
    return wide;
}

} // namespace

uint32 findOSDParent(uint32 processId, const QvChar* prefix)
{
    if (prefix == nullptr) return 0;
    uint32 topMost = 0;
    uint32 current = processId;
    // The step cap ends walks whose parent links loop through several processes; a process that is
    // its own parent is stopped below.
    for (int32 step = 0; step < kMaximumChainLength; ++step) {
        const auto entry = platform::process::readProcessEntry(current);
        if (!entry) break;
        const QvString name = lowerCaseWide(entry->name);
        if (name.startsWith(prefix) != QvStatus::eYes) break;
        QvDebug::logMessage(6, nullptr, nullptr, u"%s - found a parent %s", u"findOSDParent()", name.getText());
        // Each matching process replaces the previous answer, so the last match before a
        // non-matching or unreadable parent is returned.
        topMost = current;
        if (entry->parentProcessId == 0 || entry->parentProcessId == current) break;
        current = entry->parentProcessId;
    }
    return topMost;
}

void QvGlobalDeadlockEvent::setGlobalDeadlockEvent()
{
    static const QvChar* const kFunction = u"QvGlobalDeadlockEvent::setGlobalDeadlockEvent()";

    const std::string path = platform::process::currentExecutablePath();
    if (path.empty()) return;
    std::string baseName = path.substr(path.find_last_of('/') + 1);
    // Only the last extension is removed, and a leading dot is kept: "Qvsrv.tool.exe" becomes
    // "Qvsrv.tool", while ".qvrc" stays whole.
    if (const size_t dot = baseName.find_last_of('.'); dot != std::string::npos && dot > 0) baseName.resize(dot);
    // Example: "/opt/bin/Qvsrv.exe" gives "qvsrv" and the prefix "qvs"; a base name shorter than
    // three letters gives a shorter prefix.
    const QvString prefix = lowerCaseWide(baseName).left(kPrefixLength);
    if (prefix.isEmpty() == QvStatus::eYes) return;

    const uint32 ancestor = findOSDParent(platform::process::currentProcessId(), prefix.getText());
    if (ancestor == 0) return;

    QvString eventName;
    // Example: prefix "qvs" and ancestor 6699 give "qvs_1a2b".
    eventName.format(u"%s_%x", prefix.getText(), ancestor);
    QvDebug::logMessage(6, nullptr, nullptr, u"%s - created event name %s", kFunction, eventName.getText());

    QvEvent watchdog(eventName.getText(), 1, 3);
    // Only an eExists status means the watchdog made the event earlier; otherwise the event just
    // opened is dropped unset when watchdog leaves scope.
    if (watchdog.getCreationStatus().getCode() == QvError::eExists) {
        QvDebug::logMessage(6, nullptr, nullptr, u"%s - signaled event", kFunction);
        watchdog.set();
    }
}
