/*
 * Checks that writing a last-good connection record survives a crash mid-write. The test first
 * stores the new record and then the old one, so it knows each one's stored text. For each of
 * seven kill points, it resets the key to the old record and forks a child. The child installs a
 * fault hook that SIGKILLs it at that temporary key-file write while it writes the new record.
 * After reaping the child, the parent requires the stored text to equal the old or the new text
 * exactly.
 */
#include "sockets/JInet/Sniff/JStoredSpecEntry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/registry/WriteFaultPoint.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Registry/QvClearEntry.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace sockets::jinet {
namespace stored_spec_entry_test {

constexpr const QvChar* kKeyPath = u"Software/StoredSpecTest/ConnectionInfo/LastGood/Proto0";

// The key's values as one text: a torn record shows as a text that is neither
// the old one nor the new one.
std::string storedValues(QvRegEntry& key)
{
    std::string text;
    for (const QvChar* name : {u"Proto", u"Method", u"TargetPort", u"Flags", u"ProxySource", u"OriginalDetector"}) {
        int32 value = 0;
        text += key.getInt32(name, value, 0).succeeded() ? std::to_string(value) + ";" : "-;";
    }
    QvString proxy;
    text += key.getString(u"Proxy", proxy, u"").succeeded() ? QvNativeText::toUTF8(proxy.getText()) : "-";
    return text;
}

// Differs from newRecord in method, port, flags, proxy and proxy source, so an overwrite that
// stopped partway would show a mix of fields.
JStoredSpecRecord oldRecord()
{
    JStoredSpecRecord record;
    record.protocol = 0;
    record.method = ConnectionSpec::kMethodHttpProxy;
    record.targetPort = 8200;
    record.flags = JStoredSpecRecord::kFlagByDnsName;
    record.proxy = JProxyEndpoint(eProxyHttp, u"proxy.corp.test", 3128);
    record.proxySource = 0x41;
    record.source = eSpecSourceCda;
    return record;
}

// Proxy and proxySource stay at their defaults, unlike the old record.
JStoredSpecRecord newRecord()
{
    JStoredSpecRecord record;
    record.protocol = 0;
    record.method = ConnectionSpec::kMethodDirect;
    record.targetPort = 443;
    record.flags = 0;
    record.source = eSpecSourceManual;
    return record;
}

// The key-file write at which a forked writer kills itself (1 for the first).
int gKillAtWrite = 0;
// Counts only TemporaryKeyFileWritten points. Both globals are set only in the forked child; the
// parent never changes them, so each child starts counting from zero.
int gWritesSeen = 0;

void killAtTheChosenWrite(platform::registry::WriteFaultPoint point)
{
    // Other fault points pass through untouched; the pre-increment makes the first matching write
    // count 1.
    if (point == platform::registry::WriteFaultPoint::TemporaryKeyFileWritten && ++gWritesSeen == gKillAtWrite) {
        ::raise(SIGKILL);
    }
}

TEST(JStoredSpecEntryTest, AWriterKilledAtAnyKeyFileWriteLeavesTheOldRecordOrTheNewOneWhole)
{
    qvtest::TemporaryRegistryRoot root;
    QvClearEntry key(kKeyPath, QvClearEntry::RootKey::CurrentUser);
    // Writing the new record and then the old one captures both texts through the same code path,
    // and leaves the key holding the old record.
    JStoredSpecEntry::writeLastGood(key, newRecord());
    const std::string whole = storedValues(key);
    JStoredSpecEntry::writeLastGood(key, oldRecord());
    const std::string old = storedValues(key);
    // Equal texts would make every outcome pass, so the test stops here.
    ASSERT_NE(old, whole);

    // Writing the new record one value at a time took seven key-file writes.
    for (int killAt = 1; killAt <= 7; ++killAt) {
        // Deleting first keeps values left by an earlier killed child from surviving into this
        // round.
        ASSERT_TRUE(key.deleteKey().succeeded());
        JStoredSpecEntry::writeLastGood(key, oldRecord());
        ASSERT_EQ(storedValues(key), old);
        // SIGKILL ends only the child, and the parent's own entry reads the files the child left
        // behind.
        const pid_t child = ::fork();
        if (child == 0) {
            gKillAtWrite = killAt;
            platform::registry::setWriteFaultHookForTesting(&killAtTheChosenWrite);
            QvClearEntry childKey(kKeyPath, QvClearEntry::RootKey::CurrentUser);
            JStoredSpecEntry::writeLastGood(childKey, newRecord());
            ::_exit(0);
        }
        int status = 0;
        // The exit status is not examined: a child that was killed and one that finished are both
        // judged only by the stored values.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string found = storedValues(key);
        EXPECT_TRUE(found == old || found == whole) << "killed at write " << killAt << ": " << found;
    }
}

}  // namespace stored_spec_entry_test
}  // namespace sockets::jinet
