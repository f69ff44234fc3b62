/*
 * Tests the library loader base class. A subclass resolves function pointers by name in its
 * constructor; from the first missing name on, that pointer and every later one stay null, only
 * the first miss is logged, and the object becomes unusable. Other tests cover where loadLibrary
 * looks for a file, by folder constant or by mode number, and that initialize refuses to load into
 * an object that already holds a module. The last test checks that the kernel32 table is shared
 * and that get() still answers after destroy().
 */
#include "runtime/Code/QvLoadLibrary.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/loader/SystemLibraries.h"
#include "platform/paths/SystemFolder.h"
#include "runtime/Code/CKernel32_Dll_XPOrLater.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Distinct return values let the test tell which registered entry point each member received.
int one() { return 1; }
int two() { return 2; }
int four() { return 4; }
int five() { return 5; }

// A table over a library that lacks its third function.
class FakeTable : public QvLoadLibrary
{
public:
    using Function = int (*)();

    // The name must match the one given to registerLibrary in the test, or the library is not
    // found at all.
    FakeTable() : QvLoadLibrary(u"FakeTableLibrary.dll")
    {
        resolve(first, "First");
        resolve(second, "Second");
        // "Third" is not registered, so this is the first miss; "Fourth" and "Fifth" are
        // registered yet still come back null.
        resolve(third, "Third");
        resolve(fourth, "Fourth");
        resolve(fifth, "Fifth");
    }

    Function first = nullptr;
    Function second = nullptr;
    Function third = nullptr;
    Function fourth = nullptr;
    Function fifth = nullptr;
};

TEST(QvLoadLibraryTest, ATableIsUnusableFromItsFirstMissingFunctionOn)
{
    platform::loader::registerLibrary("FakeTableLibrary.dll", {{"First", platform::loader::toEntryPoint(&one)},
                                                               {"Second", platform::loader::toEntryPoint(&two)},
                                                               {"Fourth", platform::loader::toEntryPoint(&four)},
                                                               {"Fifth", platform::loader::toEntryPoint(&five)}});
    QvTestLog log;
    FakeTable table;
    ASSERT_NE(table.first, nullptr);
    ASSERT_NE(table.second, nullptr);
    EXPECT_EQ(table.first(), 1);
    EXPECT_EQ(table.second(), 2);
    EXPECT_EQ(table.third, nullptr);
    EXPECT_EQ(table.fourth, nullptr);
    EXPECT_EQ(table.fifth, nullptr);
    EXPECT_FALSE(table.isUsable());
    EXPECT_EQ(table.getModuleName(), u"FakeTableLibrary.dll");

    // Only one record: the lookups for Fourth and Fifth return before logging anything.
    ASSERT_EQ(log.records().size(), 1u) << "later lookups return at once";
    EXPECT_EQ(log.records()[0].level, 0);
    EXPECT_EQ(log.records()[0].message, u"FakeTableLibrary.dll:GetProcAddress(Third) returned NULL");
}

TEST(QvLoadLibraryTest, AMissingLibraryLeavesTheObjectUnusable)
{
    QvTestLog log;
    QvLoadLibrary missing(u"NoSuchLibrary.dll");
    EXPECT_FALSE(missing.isUsable());
    EXPECT_EQ(missing.getModule(), nullptr);
    EXPECT_EQ(missing.getProcAddress("Anything"), nullptr);

    ASSERT_EQ(log.count(u"QvLoadLibrary::initialize() failed"), 1u);
    const QvTestLog::Record& record = log.records().front();
    // The single record is level 0, not an error level.
    EXPECT_EQ(record.level, 0) << "not found is only a debug line";
    EXPECT_NE(record.message.find(u"Method \"LoadLibrary\" returned Win32 error [126]"), std::u16string::npos);
}

TEST(QvLoadLibraryTest, LibrariesComeFromTheSystemFolderOnly)
{
    // Only kSystemFolder finds kernel32.dll. The Windows and module folder constants give
    // eNotFound and set module back to null.
    QvLoadLibrary::ModuleHandle module = nullptr;
    EXPECT_EQ(QvLoadLibrary::loadLibrary(u"kernel32.dll", QvLoadLibrary::kSystemFolder, module).getCode(),
              QvError::eNoError);
    EXPECT_NE(module, nullptr);

    // The Windows folder and the program's folder hold no stand-in library.
    for (int32 folder : {QvLoadLibrary::kWindowsFolder, QvLoadLibrary::kModuleFolder}) {
        const QvResult result = QvLoadLibrary::loadLibrary(u"kernel32.dll", folder, module);
        EXPECT_EQ(result.getCode(), QvError::eNotFound) << folder;
        EXPECT_EQ(module, nullptr);
    }

    // A full path inside the system folder loads with folder 0, even though the file name is in
    // upper case here. A relative path that climbs out with "../" is not found.
    const QvString systemPath =
        QvNativeText::fromUTF8((platform::paths::systemFolder() / "KERNEL32.DLL").string());
    EXPECT_EQ(QvLoadLibrary::loadLibrary(systemPath.getText(), 0, module).getCode(), QvError::eNoError);
    EXPECT_EQ(QvLoadLibrary::loadLibrary(u"../kernel32.dll", 0, module).getCode(), QvError::eNotFound);
}

TEST(QvLoadLibraryTest, ModesChooseTheFolder)
{
    // Mode 0 accepts a bare name. Mode 1 rejects the same name and logs one initialize failure.
    EXPECT_TRUE(QvLoadLibrary(u"kernel32.dll", 0).isUsable());
    {
        QvTestLog log;
        EXPECT_FALSE(QvLoadLibrary(u"kernel32.dll", 1).isUsable());
        EXPECT_EQ(log.count(u"QvLoadLibrary::initialize() failed"), 1u);
    }
    {
        // Other modes take only full paths of existing files: a bare name is not tried.
        QvTestLog log;
        EXPECT_FALSE(QvLoadLibrary(u"kernel32.dll", 2).isUsable());
        EXPECT_EQ(log.count(u"QvLoadLibrary::initialize() failed"), 0u);
    }
    {
        // A real file with the right name in a temporary folder is still refused in mode 2. Unlike
        // the bare-name case, this refusal does log an initialize failure.
        qvtest::TemporaryFolder folder;
        const std::filesystem::path file = folder.path() / "kernel32.dll";
        std::ofstream(file) << "not a library";
        const QvString path = QvNativeText::fromUTF8(file.string());
        QvTestLog log;
        EXPECT_FALSE(QvLoadLibrary(path.getText(), 2).isUsable()) << "outside the system folder";
        EXPECT_EQ(log.count(u"QvLoadLibrary::initialize() failed"), 1u);
    }
}

TEST(QvLoadLibraryTest, InitializeRefusesASecondLoad)
{
    QvLoadLibrary library(u"kernel32.dll");
    ASSERT_TRUE(library.isUsable());
    // A second initialize on a loaded object fails with ePreconditionFailed and keeps the first
    // module, so the object stays usable.
    EXPECT_EQ(library.initialize(u"kernel32.dll", false, 2).getCode(), QvError::ePreconditionFailed);
    EXPECT_TRUE(library.isUsable());

    // From its own folder first, then from the system folder.
    QvLoadLibrary own(u"", 7);
    // The empty name with mode 7 leaves this object without a module, so initialize may still run.
    // With true and mode 1 it loads the bare name that mode 1 alone refused above.
    EXPECT_EQ(own.initialize(u"kernel32.dll", true, 1).getCode(), QvError::eNoError);
    EXPECT_TRUE(own.isUsable());
}

TEST(QvLoadLibraryTest, Kernel32TableOfXPIsUsable)
{
    CKernel32_Dll_XPOrLater* table = CKernel32_Dll_XPOrLater::get();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(CKernel32_Dll_XPOrLater::get(), table);
    EXPECT_TRUE(table->isUsable());
    EXPECT_NE(table->pIsWow64Process, nullptr);
    EXPECT_NE(table->pWTSGetActiveConsoleSessionId, nullptr);
    EXPECT_NE(table->pGetVolumePathNamesForVolumeNameW, nullptr);
    // After destroy(), get() still returns a non-null table.
    CKernel32_Dll_XPOrLater::destroy();
    EXPECT_NE(CKernel32_Dll_XPOrLater::get(), nullptr);
}

} // namespace
