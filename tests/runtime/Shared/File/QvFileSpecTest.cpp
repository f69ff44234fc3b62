/*
 * Tests how QvFileSpec splits and edits POSIX paths. A part is chosen by a selector from 0 to 6;
 * going by the tables, these are the root, the folders without the root, the name without its
 * extension, the extension, the name with its extension, the root with the folders, and the last
 * entry, which for a path ending in '/' is its last folder. Only '/' separates parts, so
 * backslashes are ordinary characters in a name. getPart, removePart and setPart all use the same
 * selector numbers, and further helpers collapse repeated slashes or add a trailing one.
 */
#include "runtime/Shared/File/QvFileSpec.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

// part starts out non-empty, which shows that getPart overwrites it even when the part is empty or
// the selector is out of range.
std::string partOf(int32 selector, const QvChar* path)
{
    QvString part(u"previous");
    QvFileSpec::getPart(part, selector, path);
    return utf8(part);
}

TEST(QvFileSpecTest, GetPartSplitsAPosixPath)
{
    // For example, "/dir/sub/name.tar.gz" splits at its last dot into name "name.tar" and
    // extension "gz"; ".profile" has an empty name and the extension "profile"; "C:\dir\name.txt"
    // has no slash, so it is all one name.
    struct Case {
        const QvChar* path;
        const char* parts[7];
    } cases[] = {
        {u"/dir/sub/name.tar.gz", {"/", "dir/sub/", "name.tar", "gz", "name.tar.gz", "/dir/sub/", "name.tar.gz"}},
        {u"//dir///sub//name.tar.gz", {"/", "dir/sub/", "name.tar", "gz", "name.tar.gz", "/dir/sub/", "name.tar.gz"}},
        {u"dir/name", {"", "dir/", "name", "", "name", "dir/", "name"}},
        {u"name.txt", {"", "", "name", "txt", "name.txt", "", "name.txt"}},
        {u"/dir/", {"/", "dir/", "", "", "", "/dir/", "dir"}},
        {u"/", {"/", "", "", "", "", "/", ""}},
        {u"", {"", "", "", "", "", "", ""}},
        {u"/a/.profile", {"/", "a/", "", "profile", ".profile", "/a/", ".profile"}},
        {u"/a/back\\slash.txt", {"/", "a/", "back\\slash", "txt", "back\\slash.txt", "/a/", "back\\slash.txt"}},
        {u"C:\\dir\\name.txt", {"", "", "C:\\dir\\name", "txt", "C:\\dir\\name.txt", "", "C:\\dir\\name.txt"}},
    };
    for (const auto& c : cases) {
        for (int32 selector = 0; selector <= 6; ++selector) {
            EXPECT_EQ(partOf(selector, c.path), c.parts[selector]) << utf8(c.path) << " selector " << selector;
        }
    }
    // Selectors outside 0 to 6 give an empty part.
    EXPECT_EQ(partOf(7, u"/a/b"), "");
    EXPECT_EQ(partOf(-1, u"/a/b"), "");
}

TEST(QvFileSpecTest, ParsesFoldersAndRebuildsTheText)
{
    // Parsing collapses repeated slashes, so the rebuilt text is "/a/b/c.txt".
    const QvFileSpec file(u"//a//b/c.txt");
    EXPECT_TRUE(file.hasRoot());
    EXPECT_TRUE(file.hasDirectories());
    EXPECT_TRUE(file.hasFileName());
    EXPECT_EQ(utf8(file.toString()), "/a/b/c.txt");

    // With true as the second argument the whole text is taken as folders, so there is no file
    // name and toString adds a trailing slash.
    const QvFileSpec folder(u"a/b/c", true);
    EXPECT_FALSE(folder.hasRoot());
    EXPECT_FALSE(folder.hasFileName());
    EXPECT_EQ(utf8(folder.toString()), "a/b/c/");

    EXPECT_EQ(utf8(QvFileSpec(u"/").toString()), "/");
    EXPECT_EQ(utf8(QvFileSpec(u"").toString()), "");
    EXPECT_FALSE(QvFileSpec(u"name").hasDirectories());
}

TEST(QvFileSpecTest, RemovePartLeavesTheRest)
{
    // A missing part gives eNotFound with the path unchanged: ".profile" has no name, and "b." has
    // an empty extension. Removing the name keeps the dot, as in "/dir/sub/.gz", and selector 6 on
    // "/a/b/" drops the last folder.
    struct Case {
        int32 selector;
        const QvChar* path;
        int32 code;
        const char* result;  // the path afterwards
    } cases[] = {
        {0, u"/dir/sub/name.tar.gz", QvError::eNoError, "dir/sub/name.tar.gz"},
        {1, u"/dir/sub/name.tar.gz", QvError::eNoError, "/name.tar.gz"},
        {2, u"/dir/sub/name.tar.gz", QvError::eNoError, "/dir/sub/.gz"},
        {3, u"/dir/sub/name.tar.gz", QvError::eNoError, "/dir/sub/name.tar"},
        {4, u"/dir/sub/name.tar.gz", QvError::eNoError, "/dir/sub/"},
        {5, u"/dir/sub/name.tar.gz", QvError::eNoError, "name.tar.gz"},
        {6, u"/dir/sub/name.tar.gz", QvError::eNoError, "/dir/sub/"},
        {2, u"/a/b.txt", QvError::eNoError, "/a/.txt"},
        {2, u"/a/b", QvError::eNoError, "/a/"},
        {6, u"/a/b/", QvError::eNoError, "/a/"},
        {6, u"/a", QvError::eNoError, "/"},
        {6, u"a", QvError::eNoError, ""},
        {0, u"dir/name", QvError::eNotFound, "dir/name"},
        {1, u"/name", QvError::eNotFound, "/name"},
        {2, u"/a/.profile", QvError::eNotFound, "/a/.profile"},
        {3, u"/a/b", QvError::eNotFound, "/a/b"},
        {3, u"/a/b.", QvError::eNotFound, "/a/b."},
        {4, u"/dir/", QvError::eNotFound, "/dir/"},
        {5, u"dir/name", QvError::eNotFound, "dir/name"},
        {6, u"/", QvError::eNotFound, "/"},
        {7, u"/a/b", QvError::eBadParameter, "/a/b"},
    };
    for (const auto& c : cases) {
        QvString path(c.path);
        EXPECT_EQ(QvFileSpec::removePart(c.selector, path).getCode(), c.code)
            << utf8(c.path) << " selector " << c.selector;
        EXPECT_EQ(utf8(path), c.result) << utf8(c.path) << " selector " << c.selector;
    }
}

TEST(QvFileSpecTest, SetPartReplacesOnePart)
{
    // newPart is parsed too, and only its selected part is used: "x.txt" given as an extension
    // yields "txt", and "/elsewhere/c.txt" given as name and extension yields "c.txt". eNotFound
    // means the path lacks the part, eBadParameter means the new text lacks it, and in both cases
    // the path is left unchanged.
    struct Case {
        int32 selector;
        const QvChar* path;
        const QvChar* newPart;
        int32 code;
        const char* result;
    } cases[] = {
        {3, u"/a/b", u"txt", QvError::eNoError, "/a/b.txt"},
        {3, u"/a/b", u"x.txt", QvError::eNoError, "/a/b.txt"},
        {3, u"/a/b.log", u"txt", QvError::eNoError, "/a/b.txt"},
        {2, u"/a/b.log", u"c", QvError::eNoError, "/a/c.log"},
        {2, u"/a/b", u"c.x", QvError::eNoError, "/a/c"},
        {4, u"/a/b.log", u"/elsewhere/c.txt", QvError::eNoError, "/a/c.txt"},
        {6, u"/a/b/", u"c", QvError::eNoError, "/a/c/"},
        {6, u"/a/b.log", u"c.txt", QvError::eNoError, "/a/c.txt"},
        {1, u"/a/b/c.txt", u"x/y/", QvError::eNoError, "/x/y/c.txt"},
        {5, u"a/c.txt", u"/x/y/", QvError::eNoError, "/x/y/c.txt"},
        {5, u"/c.txt", u"/x/", QvError::eNoError, "/x/c.txt"},
        {0, u"/a/b", u"/", QvError::eNoError, "/a/b"},
        // Nothing to replace in the path.
        {0, u"a/b", u"/", QvError::eNotFound, "a/b"},
        {1, u"/c.txt", u"x/", QvError::eNotFound, "/c.txt"},
        {5, u"c.txt", u"/x/", QvError::eNotFound, "c.txt"},
        {3, u"/a/", u"txt", QvError::eNotFound, "/a/"},
        {4, u"/a/", u"c.txt", QvError::eNotFound, "/a/"},
        {6, u"/", u"c", QvError::eNotFound, "/"},
        // No such part in the new text.
        {0, u"/a/b", u"a/b", QvError::eBadParameter, "/a/b"},
        {2, u"/a/b.log", u".txt", QvError::eBadParameter, "/a/b.log"},
        {4, u"/a/b.log", u"/x/", QvError::eBadParameter, "/a/b.log"},
        {5, u"/a/c.txt", u"x/", QvError::eBadParameter, "/a/c.txt"},
        {5, u"/a/c.txt", u"/", QvError::eBadParameter, "/a/c.txt"},
        {3, u"/a/b", u"", QvError::eBadParameter, "/a/b"},
        {3, u"/a/b", u"../../etc/passwd", QvError::eBadParameter, "/a/b"},
        {7, u"/a/b", u"x", QvError::eBadParameter, "/a/b"},
    };
    for (const auto& c : cases) {
        QvString path(c.path);
        EXPECT_EQ(QvFileSpec::setPart(c.selector, path, c.newPart).getCode(), c.code)
            << utf8(c.path) << " selector " << c.selector << " new " << utf8(c.newPart);
        EXPECT_EQ(utf8(path), c.result) << utf8(c.path) << " selector " << c.selector << " new " << utf8(c.newPart);
    }
}

TEST(QvFileSpecTest, SeparatorHelpersWorkOnSlashes)
{
    // Only repeated '/' are collapsed, including a leading "//"; backslashes are left alone. A
    // trailing '/' is added unless one is already there or the text is empty, and toBackslashes
    // returns POSIX text unchanged.
    struct Case {
        const QvChar* path;
        const char* collapsed;
        const char* withTrailingSlash;
    } cases[] = {
        {u"/a//b///c", "/a/b/c", "/a//b///c/"},
        {u"//server/share", "/server/share", "//server/share/"},
        {u"a\\\\b", "a\\\\b", "a\\\\b/"},
        {u"/dir/", "/dir/", "/dir/"},
        {u"/", "/", "/"},
        {u"", "", ""},
    };
    for (const auto& c : cases) {
        QvString collapsed(c.path);
        EXPECT_EQ(QvFileSpec::collapseBackslashes(collapsed).getCode(), QvError::eNoError);
        EXPECT_EQ(utf8(collapsed), c.collapsed) << utf8(c.path);
        QvString trailing(c.path);
        EXPECT_EQ(QvFileSpec::addTrailingBackslash(trailing).getCode(), QvError::eNoError);
        EXPECT_EQ(utf8(trailing), c.withTrailingSlash) << utf8(c.path);
        EXPECT_EQ(utf8(QvFileSpec::toBackslashes(c.path)), utf8(c.path));
    }
}

TEST(QvFileSpecTest, NamesTheExecutableAndTheModuleOfThisCode)
{
    QvString executable;
    ASSERT_EQ(QvFileSpec::getModuleFileName(executable).getCode(), QvError::eNoError);
    // The comparison is with canonical "/proc/self/exe", so any links in the executable's path are
    // resolved first.
    EXPECT_EQ(std::filesystem::path(utf8(executable)), std::filesystem::canonical("/proc/self/exe"));

    // The runtime is linked into this test program.
    QvString module;
    ASSERT_EQ(QvFileSpec::getThisModuleFileName(module).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(module), utf8(executable));
}

} // namespace
