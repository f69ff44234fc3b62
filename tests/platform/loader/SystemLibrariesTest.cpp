#include "platform/loader/SystemLibraries.h"

#include <gtest/gtest.h>

#include "platform/loader/Kernel32StandIn.h"
#include "platform/paths/SystemFolder.h"

namespace platform::loader {
namespace {

// Their return values differ, so calling through an entry point shows which function it reached.
int first() { return 1; }
int second() { return 2; }

std::string inSystemFolder(const std::string& name)
{
    return (paths::systemFolder() / name).string();
}

TEST(SystemLibrariesTest, LibrariesLoadFromTheSystemFolderOnly)
{
    registerLibrary("LoaderTestOne.dll", {{"First", toEntryPoint(&first)}});

    ModuleHandle byPath = nullptr;
    ModuleHandle byName = nullptr;
    ModuleHandle byOtherCase = nullptr;
    EXPECT_EQ(loadLibrary(inSystemFolder("LoaderTestOne.dll"), byPath), 0u);
    EXPECT_EQ(loadLibrary("LoaderTestOne.dll", byName), 0u);
    // A doubled slash and an upper-case name still resolve to the handle loaded by path.
    EXPECT_EQ(loadLibrary(paths::systemFolder().string() + "//LOADERTESTONE.DLL", byOtherCase), 0u);
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(byName, byPath);
    EXPECT_EQ(byOtherCase, byPath);
    // moduleFileName gives the registered spelling, not the spelling passed to loadLibrary.
    EXPECT_EQ(moduleFileName(byPath), "LoaderTestOne.dll");
    EXPECT_TRUE(freeLibrary(byPath));

    // Other folders, relative paths, an unregistered name and empty text all fail. module starts
    // as a valid handle to show that a failed call resets it to null.
    const char* elsewhere[] = {"/tmp/LoaderTestOne.dll", "./LoaderTestOne.dll",
                               "../LoaderTestOne.dll", "NotRegistered.dll", ""};
    for (const char* path : elsewhere) {
        ModuleHandle module = byPath;
        EXPECT_EQ(loadLibrary(path, module), kErrorModNotFound) << path;
        EXPECT_EQ(module, nullptr);
    }
    ModuleHandle module = nullptr;
    // A subfolder of the system folder is refused too.
    EXPECT_EQ(loadLibrary(inSystemFolder("sub/LoaderTestOne.dll"), module), kErrorModNotFound);
}

TEST(SystemLibrariesTest, EntryPointsAreFoundByTheirExactName)
{
    registerLibrary("LoaderTestTwo.dll", {{"First", toEntryPoint(&first)}});
    ModuleHandle module = nullptr;
    ASSERT_EQ(loadLibrary("LoaderTestTwo.dll", module), 0u);

    const EntryPoint entry = getProcAddress(module, "First");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entryPointAs<int (*)()>(entry)(), 1);
    EXPECT_EQ(getProcAddress(module, "first"), nullptr);
    EXPECT_EQ(getProcAddress(module, "Second"), nullptr);
    EXPECT_EQ(getProcAddress(nullptr, "First"), nullptr);

    // A later registration adds and replaces entry points in the same library.
    registerLibrary("loadertesttwo.DLL", {{"First", toEntryPoint(&second)}, {"Second", toEntryPoint(&second)}});
    // The handle loaded before the new registration sees the replacement, and the name keeps its
    // first spelling though the new registration used other case.
    EXPECT_EQ(entryPointAs<int (*)()>(getProcAddress(module, "First"))(), 2);
    EXPECT_NE(getProcAddress(module, "Second"), nullptr);
    EXPECT_EQ(moduleFileName(module), "LoaderTestTwo.dll");
}

TEST(SystemLibrariesTest, Kernel32StandsInForTheCallsTheRuntimeBinds)
{
    ModuleHandle module = nullptr;
    ASSERT_EQ(loadLibrary(inSystemFolder("kernel32.dll"), module), 0u);
    auto isWow64 = entryPointAs<kernel32::IsWow64ProcessFunction>(getProcAddress(module, "IsWow64Process"));
    ASSERT_NE(isWow64, nullptr);
    bool wow64 = true;
    EXPECT_EQ(isWow64(wow64), 0u);
    // IsWow64Process reports true only when pointers are 4 bytes wide.
    EXPECT_EQ(wow64, sizeof(void*) == 4);

    auto volumePaths = entryPointAs<kernel32::GetVolumePathNamesForVolumeNameFunction>(
        getProcAddress(module, "GetVolumePathNamesForVolumeNameW"));
    ASSERT_NE(volumePaths, nullptr);
    std::vector<std::string> paths{"stale"};
    // The lookup fails and still empties the vector it was given.
    EXPECT_EQ(volumePaths("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", paths), 123u);
    EXPECT_TRUE(paths.empty());
    EXPECT_NE(getProcAddress(module, "WTSGetActiveConsoleSessionId"), nullptr);

    // windowsFolder is the parent of the system folder.
    EXPECT_EQ(windowsFolder(), paths::systemFolder().parent_path());
}

} // namespace
} // namespace platform::loader
