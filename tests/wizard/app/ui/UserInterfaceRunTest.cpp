// The UI thread's run: without a backend it says so and fails; with one it
// runs the sheets and shuts the loop down.
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/wizard/app/ui/TestSheet.h"
#include "wizard/app/ui/Artwork.h"
#include "wizard/app/ui/UserInterfaceRun.h"
#include "wizard/app/ui/scripted/ScriptedBackend.h"

namespace user_interface_run_test {

TEST(UserInterfaceRunTest, WithoutDisplayOrTerminalTheRunFailsWithPreconditionFailed)
{
    qvtest::LogCapture log;
    bool shown = false;
    ::testing::internal::CaptureStderr();
    // The backend factory returns null, so the run must fail without ever calling the show
    // function.
    const QvResult result = ui::runUserInterface(
        testsheet::resources(), [&](ui::UiLoop&) { shown = true; return QvResult(QvError::eNoError); },
        [] { return std::unique_ptr<ui::IUiBackend>(); });
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.getCode(), QvError::ePreconditionFailed);
    EXPECT_FALSE(shown);
    EXPECT_EQ(written, "The wizard cannot be shown: no display and no terminal.\n");
    // The same message is also written to the log, exactly once.
    EXPECT_EQ(log.count(3, ui::kCannotShowMessage), 1u);
}

TEST(UserInterfaceRunTest, WithABackendTheShowRunsAndTheLoopIsShutDownAfter)
{
    std::shared_ptr<ui::UiLoop> kept;
    // The run returns the show function's own result, here eTimeout.
    const QvResult result = ui::runUserInterface(
        testsheet::resources(),
        [&](ui::UiLoop& loop) {
            // Keeps the loop alive past the run so that its shutdown can be checked afterwards.
            kept = loop.shared_from_this();
            EXPECT_TRUE(loop.invoke([] {}));
            return QvResult(QvError::eTimeout);
        },
        [] { return std::make_unique<ui::ScriptedBackend>(); });
    EXPECT_EQ(result.getCode(), QvError::eTimeout);
    // After the run, invoke on the kept loop answers false, which shows the loop was shut down.
    EXPECT_FALSE(kept->invoke([] {}));
}

}  // namespace user_interface_run_test

namespace artwork_test {

TEST(ArtworkTest, EveryPictureIdGivesAPng)
{
    for (const int id : {ui::kIconArtwork, ui::kWatermarkArtwork, ui::kHeaderArtwork, ui::kWarningArtwork}) {
        const std::span<const unsigned char> png = ui::artworkPng(id);
        ASSERT_GT(png.size(), 8u) << id;
        // Each artwork must begin with the standard 8-byte PNG signature.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()), 8), "\x89PNG\r\n\x1A\n") << id;
    }
    // An id that is not an artwork id gives an empty span.
    EXPECT_TRUE(ui::artworkPng(7).empty());
}

}  // namespace artwork_test
