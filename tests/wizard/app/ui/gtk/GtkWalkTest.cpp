// The test sheet in the GTK backend under an X server of the test's own
// (xvfb-run): the walk program drives both styles through the widgets and
// saves each page; every picture has the sheet's size and is not blank. The
// wizard's program walks the standard and the advanced path of both page sets
// through the widgets, with the fake engine's runs posting progress, and saves
// every page and the dialogs 155, 156 and 157, each at the size it reports;
// the sheet keeps one size on all pages of a set, no two controls of a page or
// dialog overlap as GTK placed them, and each dialog has its title. With the
// real test engine against the loopback peers it walks both paths of both
// sets, into a folder of its own, with the same checks. The pictures stay in
// the build folder for review.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/TemporaryFolder.h"

namespace gtk_walk_test {

// The PNG has the size the walk reported and is not blank (at least 8 colours).
void expectDrawnPicture(const std::filesystem::path& path, int width, int height)
{
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(picture), width);
    EXPECT_EQ(gdk_pixbuf_get_height(picture), height);
    std::set<std::uint32_t> colours;
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(picture);
    for (int y = 0; y < height && colours.size() < 8; ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    }
    EXPECT_GE(colours.size(), 8u);
    g_object_unref(picture);
}

// Each walk has a folder of its own, so that the walks may run side by side.
TEST(GtkWalkTest, EveryPageOfBothStylesIsDrawnAtTheSheetsSize)
{
    const std::filesystem::path folder = std::filesystem::path(QV_GTK_PICTURES) / "sheet";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    qvtest::ChildProcess walk({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", QV_GTK_SHEET, folder.string()},
                              {.output = folder / "walk-output.txt",
                               .environment = {"LSAN_OPTIONS=suppressions=" QV_GTK_LEAKS, "NO_AT_BRIDGE=1"}});
    ASSERT_TRUE(walk.waitForExit(std::chrono::seconds(120)));
    std::ifstream output(folder / "walk-output.txt");
    const std::string written((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(walk.exitStatus() && WIFEXITED(*walk.exitStatus()) && WEXITSTATUS(*walk.exitStatus()) == 0) << written;

    std::ifstream list(folder / "pictures.txt");
    std::string name;
    int width = 0, height = 0;
    int pictures = 0;
    std::pair<int, int> sheetSize{0, 0};
    while (list >> name >> width >> height) {
        SCOPED_TRACE(name);
        ++pictures;
        if (pictures == 1 || pictures == 5) sheetSize = {width, height};  // each style's sheet keeps its size
        EXPECT_EQ(std::pair(width, height), sheetSize);
        EXPECT_GT(width, 200);
        EXPECT_GT(height, 150);
        expectDrawnPicture(folder / name, width, height);
    }
    EXPECT_EQ(pictures, 8);
}

// Runs qv_gtk_wizard under an X server of its own into the folder (emptied
// first) with the arguments before it; fails unless the walk ends with 0.
void walkTheWizard(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    qvtest::TemporaryFolder temporary;
    std::vector<std::string> command = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24", QV_GTK_WIZARD};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(folder.string());
    qvtest::ChildProcess walk(command, {.output = folder / "walk-output.txt",
                                        .environment = {"LSAN_OPTIONS=suppressions=" QV_GTK_LEAKS, "NO_AT_BRIDGE=1",
                                                        "TMPDIR=" + temporary.path().string()}});
    ASSERT_TRUE(walk.waitForExit(std::chrono::seconds(240)));
    std::ifstream output(folder / "walk-output.txt");
    const std::string written((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(walk.exitStatus() && WIFEXITED(*walk.exitStatus()) && WEXITSTATUS(*walk.exitStatus()) == 0) << written;
}

// The pictures the walk listed are drawn, once each: all the pages and dialogs
// given, and perhaps some of those that may pass too fast to be drawn.
void expectPictures(const std::filesystem::path& folder, const std::vector<int>& aero, const std::vector<int>& wizard97,
                    const std::set<std::string>& perhaps = {})
{
    std::set<std::string> expected;
    for (const int id : aero) expected.insert("aero-" + std::to_string(id));
    for (const int id : wizard97) expected.insert("wizard97-" + std::to_string(id));
    std::ifstream list(folder / "pictures.txt");
    std::string name;
    int width = 0, height = 0;
    std::multiset<std::string> names;
    while (list >> name >> width >> height) {
        SCOPED_TRACE(name);
        names.insert(name.substr(0, name.size() - 4));
        EXPECT_GT(width, 200);
        EXPECT_GT(height, 150);
        expectDrawnPicture(folder / name, width, height);
    }
    for (const std::string& name : perhaps)
        if (names.count(name)) expected.insert(name);
    EXPECT_EQ(names, std::multiset<std::string>(expected.begin(), expected.end()));
}

// The wizard's dialogs and their titles: the credentials dialogs ask for
// authentication, the product page dialog is the wizard's.
const std::map<std::string, std::string> kDialogTitles = {{"155", "Authentication Required"},
                                                          {"156", "Authentication Required"},
                                                          {"157", "Tessarin Connection Wizard"}};

// "aero-157.png": "157".
std::string idOf(const std::string& picture)
{
    const std::size_t dash = picture.find('-');
    return picture.substr(dash + 1, picture.find('.') - dash - 1);
}

// Every dialog the walk saved has its title bar.
void expectDialogTitles(const std::filesystem::path& folder, int dialogs)
{
    std::ifstream list(folder / "titles.txt");
    std::string line;
    int listed = 0;
    while (std::getline(list, line)) {
        const std::string name = line.substr(0, line.find(' '));
        const std::string title = line.substr(std::min(line.size(), name.size() + 1));
        SCOPED_TRACE(name);
        ++listed;
        ASSERT_TRUE(kDialogTitles.count(idOf(name)));
        EXPECT_EQ(title, kDialogTitles.at(idOf(name)));
    }
    EXPECT_EQ(listed, dialogs);
}

// The sheet keeps one size on every page of a page set, whatever the page
// shows (a long report path among them).
void expectOneSheetSizePerSet(const std::filesystem::path& folder)
{
    std::ifstream list(folder / "pictures.txt");
    std::string name;
    int width = 0, height = 0;
    std::map<std::string, std::pair<int, int>> sheetSizes;  // by page set
    while (list >> name >> width >> height) {
        if (kDialogTitles.count(idOf(name))) continue;
        SCOPED_TRACE(name);
        const std::string set = name.substr(0, name.find('-'));
        const auto sheet = sheetSizes.emplace(set, std::pair(width, height)).first;
        EXPECT_EQ(std::pair(width, height), sheet->second);
    }
    EXPECT_EQ(sheetSizes.size(), 2u);
}

// No two controls shown on a page or dialog overlap as GTK placed them; a
// group box holds the controls within it.
void expectNoOverlappingControls(const std::filesystem::path& folder)
{
    struct Placed {
        std::string id;
        bool group;
        GdkRectangle area;
    };
    std::map<std::string, std::vector<Placed>> pictures;
    std::ifstream list(folder / "controls.txt");
    std::string name, kind;
    Placed placed;
    while (list >> name >> placed.id >> kind >> placed.area.x >> placed.area.y >> placed.area.width >>
           placed.area.height) {
        placed.group = kind == "group";
        pictures[name].push_back(placed);
    }
    EXPECT_FALSE(pictures.empty());
    const auto holds = [](const Placed& outer, const Placed& inner) {
        GdkRectangle common;
        return outer.group && gdk_rectangle_intersect(&outer.area, &inner.area, &common) &&
               gdk_rectangle_equal(&common, &inner.area);
    };
    for (const auto& [picture, controls] : pictures) {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const Placed& a = controls[i];
                const Placed& b = controls[j];
                if (holds(a, b) || holds(b, a)) continue;
                EXPECT_FALSE(gdk_rectangle_intersect(&a.area, &b.area, nullptr))
                    << picture << ": control " << a.id << " (" << a.area.x << "," << a.area.y << " " << a.area.width
                    << "x" << a.area.height << ") overlaps control " << b.id << " (" << b.area.x << "," << b.area.y
                    << " " << b.area.width << "x" << b.area.height << ")";
            }
        }
    }
}

// What every walk of the wizard's page sets must show besides its pictures.
void expectSoundLayout(const std::filesystem::path& folder, int dialogs)
{
    expectDialogTitles(folder, dialogs);
    expectOneSheetSizePerSet(folder);
    expectNoOverlappingControls(folder);
}

TEST(GtkWalkTest, EveryPageOfTheWizardsTwoPageSetsIsDrawn)
{
    const std::filesystem::path folder = std::filesystem::path(QV_GTK_PICTURES) / "wizard";
    ASSERT_NO_FATAL_FAILURE(walkTheWizard(folder, {}));
    // Every page of each set and the three dialogs.
    expectPictures(folder, {169, 160, 161, 167, 172, 168, 173, 164, 163, 174, 154, 170, 171, 155, 156, 157},
                   {151, 153, 160, 161, 167, 165, 168, 162, 164, 163, 154, 152, 158, 159, 155, 156, 157});
    expectSoundLayout(folder, 6);
}

// The standard run verifies a method on the loopback gateway, so the summary
// follows it on both sets; the advanced path finds, validates and stores a
// method. The report's preparing page may end before it is drawn.
TEST(GtkWalkTest, BothPathsOfBothPageSetsAgainstTheLoopbackPeersAreDrawn)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "the gateway's ports 80 and 443 need root";
    const std::filesystem::path folder = std::filesystem::path(QV_GTK_PICTURES) / "wizard-real";
    ASSERT_NO_FATAL_FAILURE(walkTheWizard(folder, {"--loopback"}));
    expectPictures(folder, {169, 157, 154, 170, 171, 167, 172, 168, 173, 163},
                   {151, 157, 154, 158, 159, 152, 153, 160, 161, 167, 165, 168, 162, 163},
                   {"aero-164", "wizard97-164"});
    expectSoundLayout(folder, 2);
}

}  // namespace gtk_walk_test
