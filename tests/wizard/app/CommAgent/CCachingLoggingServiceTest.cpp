/*
 * Tests CCachingLoggingService, which writes log lines to a file it creates in init and keeps
 * lines back while file output is off. The fixture gives each test a temporary folder and a
 * service pointed at KVLWizard.log inside it. The log helper sends every record with the same
 * time, process "p", thread "T" and index 7. The tests cover the answers before and after init and
 * the refusal of a file or link already at the path. They also cover held lines being written in
 * order later, and records that make no line.
 */
#include "wizard/app/CommAgent/CCachingLoggingService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/wizard/app/CommAgent/LogFileTestSupport.h"

namespace caching_logging_service_test {
namespace {

using qvtest::fileBytes;
using qvtest::fileLine;
using qvtest::kLogTime;

class CCachingLoggingServiceTest : public ::testing::Test
{
protected:
    std::filesystem::path file() const { return _folder.path() / "KVLWizard.log"; }

    // Sends no function or component, so expected file lines can be built with fileLine from the
    // same process, thread and message.
    QvResult log(CCachingLoggingService& service, int32 level, const QvChar* message)
    {
        return service.log(level, kLogTime, u"p", u"T", nullptr, nullptr, message, 7);
    }

    // _folder is declared before _service, so the folder exists when the service's path is built
    // from it.
    qvtest::TemporaryFolder _folder;
    CCachingLoggingService _service{qvtest::qvString(file().string())};
};

// Before init every call answers ePreconditionFailed and no file appears; a second init answers
// eVerifyFailed; after init, shutdown and setLogLevel succeed.
TEST_F(CCachingLoggingServiceTest, AnswersPreconditionFailedBeforeInit)
{
    EXPECT_EQ(log(_service, 1, u"early").getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(_service.setFileOutput(false).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(_service.shutdown(1).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(_service.setLogLevel(3).getCode(), QvError::ePreconditionFailed);
    EXPECT_FALSE(std::filesystem::exists(file()));

    ASSERT_EQ(_service.init().getCode(), QvError::eNoError);
    EXPECT_EQ(_service.init().getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(_service.shutdown(1).getCode(), QvError::eNoError);
    EXPECT_EQ(_service.setLogLevel(3).getCode(), QvError::eNoError);
}

// init fails rather than reuse or follow what is already at the path: the earlier contents stay
// and logging still answers ePreconditionFailed.
TEST_F(CCachingLoggingServiceTest, AnExistingFileOrLinkFailsInitAndIsLeftAlone)
{
    std::ofstream(file()) << "earlier run";
    EXPECT_TRUE(_service.init().failed());
    EXPECT_EQ(fileBytes(file()), "earlier run");
    EXPECT_EQ(log(_service, 1, u"line").getCode(), QvError::ePreconditionFailed);

    const std::filesystem::path link = _folder.path() / "link.log";
    // The link points to a file that does not exist, so anything created through it would show up
    // as target.log.
    std::filesystem::create_symlink(_folder.path() / "target.log", link);
    CCachingLoggingService linked(qvtest::qvString(link.string()));
    EXPECT_TRUE(linked.init().failed());
    EXPECT_FALSE(std::filesystem::exists(_folder.path() / "target.log"));
}

TEST_F(CCachingLoggingServiceTest, LinesKeptWhileTheOutputIsOffFollowInOrder)
{
    ASSERT_TRUE(_service.init().succeeded());
    ASSERT_TRUE(log(_service, 1, u"before\nswitch").succeeded());
    ASSERT_TRUE(_service.setFileOutput(false).succeeded());
    // Snapshot taken right after switching off; the comparison below shows that nothing reached
    // the file meanwhile.
    const std::string whileOff = fileBytes(file());
    ASSERT_TRUE(log(_service, 1, u"kept 1").succeeded());
    // A line from a second thread is held too; joining before kept 3 is logged fixes the order the
    // file must show.
    std::thread other([this] { EXPECT_TRUE(log(_service, 2, u"kept 2").succeeded()); });
    other.join();
    ASSERT_TRUE(log(_service, 3, u"kept 3").succeeded());
    // Closed meanwhile: the file can be packed as it is.
    EXPECT_EQ(fileBytes(file()), whileOff);

    ASSERT_TRUE(_service.setFileOutput(true).succeeded());
    ASSERT_TRUE(log(_service, 1, u"after").succeeded());
    // The embedded line feed stays inside its one record; held lines follow the first line in
    // arrival order, and then after follows them.
    EXPECT_EQ(fileBytes(file()), fileLine(1, u"p", u"T", u"before\nswitch") + fileLine(1, u"p", u"T", u"kept 1") +
                                     fileLine(2, u"p", u"T", u"kept 2") + fileLine(3, u"p", u"T", u"kept 3") +
                                     fileLine(1, u"p", u"T", u"after"));
}

// With debug level off, a level 0 record and a level 4 record both answer eIncomplete and leave
// the file empty.
TEST_F(CCachingLoggingServiceTest, ARecordThatMakesNoLineIsAnswered)
{
    // Saves the process-wide debug flag so it can be put back for the tests that follow.
    const bool debugWasOn = QvDebug::isDebugLevelEnabled();
    QvDebug::enableDebugLevel(false);
    ASSERT_TRUE(_service.init().succeeded());
    EXPECT_EQ(log(_service, 0, u"debug").getCode(), QvError::eIncomplete);
    EXPECT_EQ(log(_service, 4, u"records only").getCode(), QvError::eIncomplete);
    EXPECT_EQ(fileBytes(file()), "");
    QvDebug::enableDebugLevel(debugWasOn);
}

} // namespace
} // namespace caching_logging_service_test
