/*
 * Checks module and symbol lookup against the running process. listModules is first called with no
 * buffer to get the count and then with a larger buffer, and the first entry must be the
 * executable that /proc/self/exe names. findModule is checked for the test's own code, for
 * dl_iterate_phdr in the C library, and for address 0, which lies in no module. findSymbol is
 * checked for an address inside an exported function.
 */
#include "platform/crash/ModuleList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform::crash {
namespace {

bool isLibc(const char* path)
{
    // A substring match, so any path containing "/libc.so", such as one ending in libc.so.6,
    // counts.
    return std::string(path).find("/libc.so") != std::string::npos;
}

TEST(ModuleListTest, ListsTheExecutableFirstAndTheCLibrary)
{
    // A null buffer with size 0 only returns the number of modules.
    const size_t count = listModules(nullptr, 0);
    ASSERT_GE(count, 2u);
    std::vector<ModuleInfo> modules(count + 8);
    // The buffer has 8 spare slots, yet the call still returns the module count rather than the
    // buffer size.
    ASSERT_EQ(listModules(modules.data(), modules.size()), count);
    modules.resize(count);

    EXPECT_EQ(std::string(modules[0].path), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_STREQ(executablePath(), modules[0].path);
    bool sawLibc = false;
    for (const ModuleInfo& module : modules) {
        sawLibc |= isLibc(module.path);
        EXPECT_GT(module.size, 0u) << module.path;
        // Every module base must be aligned to a 4096-byte page.
        EXPECT_EQ(module.base % 4096, 0u) << module.path;
    }
    EXPECT_TRUE(sawLibc);
}

TEST(ModuleListTest, AnswersTheFullCountWhenTheBufferIsSmall)
{
    ModuleInfo first;
    // A buffer of one still gets the full count in return, with the executable in its only slot.
    const size_t count = listModules(&first, 1);
    EXPECT_EQ(count, listModules(nullptr, 0));
    EXPECT_STREQ(first.path, executablePath());

    size_t visited = 0;
    // The visitor returns true on the first call (count 1) and false on the second (count 2). A
    // final count of 2 shows that the visit stops once the visitor returns false.
    visitModules([](const ModuleInfo&, void* context) { return ++*static_cast<size_t*>(context) < 2; }, &visited);
    EXPECT_EQ(visited, 2u);
}

TEST(ModuleListTest, FindsTheModuleOfAnAddress)
{
    ModuleInfo module;
    const auto ownCode = reinterpret_cast<uintptr_t>(&isLibc);
    ASSERT_TRUE(findModule(ownCode, module));
    EXPECT_STREQ(module.path, executablePath());
    EXPECT_LE(module.base, ownCode);
    EXPECT_LT(ownCode, module.base + module.size);

    ASSERT_TRUE(findModule(reinterpret_cast<uintptr_t>(&dl_iterate_phdr), module));
    EXPECT_TRUE(isLibc(module.path)) << module.path;

    EXPECT_FALSE(findModule(0, module));
}

TEST(ModuleListTest, FindsExportedSymbols)
{
    SymbolInfo symbol;
    const auto function = reinterpret_cast<uintptr_t>(&dl_iterate_phdr);
    // An address one byte into the function still finds the symbol, whose address is the
    // function's start.
    ASSERT_TRUE(findSymbol(function + 1, symbol));
    EXPECT_NE(std::string(symbol.name).find("dl_iterate_phdr"), std::string::npos) << symbol.name;
    EXPECT_EQ(symbol.address, function);
    EXPECT_FALSE(findSymbol(0, symbol));
}

} // namespace
} // namespace platform::crash
