/*
 * Tests config and stats node trees and the text they collect. The cases cover path lookup,
 * ordered children added by bindNode versus attached children, depth and iterate limits on the
 * walk, clone versus snapshot, and buildTree or bindGroup over a holder. Records add one value
 * each in collect, and dumpTree walks a node into a WideTextBuffer as lines of the form path::name
 * = value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/collect/WideTextBuffer.h"
#include "comm/config/ConfigTree.h"
#include "comm/stats/StatsTree.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "tests/support/WideText.h"

namespace {

using comm::collect::CollectItems;
using comm::collect::CollectOptions;
using comm::collect::WideTextBuffer;
using comm::config::ConfigNode;
using comm::config::IConfigNode;
using comm::config::NilConfig;

// A record with one setting; quiet records list nothing.
struct TreeTestRecord final : comm::config::IConfig
{
    int32 setting = 1;
    bool quiet = false;
    void collect(CollectItems& items, const CollectOptions&) const override
    {
        if (!quiet) comm::collect::addValue(items, u"setting", setting);
    }
};

struct TreeTestStats final : comm::stats::IStats
{
    uint64 hits = 0;
    void collect(CollectItems& items, const CollectOptions&) const override
    {
        comm::collect::addValue(items, u"hits", hits);
    }
};

std::unique_ptr<IConfigNode> makeTreeTestRoot()
{
    // An unnamed root with no record.
    return std::make_unique<ConfigNode<NilConfig>>(u"", nullptr);
}

CollectOptions iterateOptions(int32 iterate)
{
    CollectOptions options;
    options.iterate = iterate;
    return options;
}

// Collects with an empty prefix, so the root's own lines begin with '::' and each child's lines
// begin with its path.
std::u16string dumpTree(const comm::collect::ICollectNode& node, const CollectOptions& options = {})
{
    QvMemStore store;
    WideTextBuffer buffer(&store);
    node.collect(QvString(), options, buffer);
    return std::u16string(buffer.text(), buffer.length());
}

// root -> a -> b -> c, each with its own record (setting 1, 2, 3).
struct TreeTestChain
{
    std::unique_ptr<IConfigNode> root = makeTreeTestRoot();
    std::shared_ptr<TreeTestRecord> a, b, c;
    TreeTestChain()
    {
        a = std::make_shared<TreeTestRecord>();
        b = std::make_shared<TreeTestRecord>();
        b->setting = 2;
        c = std::make_shared<TreeTestRecord>();
        c->setting = 3;
        // Each bind goes onto the node the previous bind made, giving a/b/c with settings 1, 2 and
        // 3.
        EXPECT_EQ(2000, comm::config::bindNode(*root, u"a", a).getCode());
        EXPECT_EQ(2000, comm::config::bindNode(*root->find(u"a"), u"b", b).getCode());
        EXPECT_EQ(2000, comm::config::bindNode(*root->find(u"a/b"), u"c", c).getCode());
    }
};

TEST(CollectNode, FindTrimsSlashesAtEveryLevel)
{
    TreeTestChain chain;
    IConfigNode* a = chain.root->find(u"a");
    IConfigNode* b = chain.root->find(u"a/b");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // Leading, trailing and doubled slashes are ignored. An empty or all-slash path yields the
    // root, and an unknown segment at any level yields null.
    const struct
    {
        const char16_t* path;
        IConfigNode* expected;
    } cases[] = {
        {u"", chain.root.get()}, {u"/", chain.root.get()}, {u"///", chain.root.get()},
        {u"a", a},               {u"/a/b/", b},            {u"a//b", b},
        {u"a/b", b},             {u"a/x", nullptr},        {u"x", nullptr},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.expected, chain.root->find(entry.path)) << qvtest::utf8(entry.path);
    }
    // A relative path from an inner node finds the same node as the full path from the root.
    EXPECT_EQ(b->find(u"c"), chain.root->find(u"/a/b/c"));
}

TEST(CollectNode, SecondOrderedChildOfTheSameNameIsRefused)
{
    auto root = makeTreeTestRoot();
    std::shared_ptr<TreeTestRecord> first, second, after;
    ASSERT_EQ(2000, comm::config::bindNode(*root, u"x", first).getCode());
    ASSERT_EQ(2000, comm::config::bindNode(*root, u"y", after).getCode());
    // A second ordered child named x is refused with 2009 and its new node is destroyed, so
    // second's record is held by nothing else.
    EXPECT_EQ(2009, comm::config::bindNode(*root, u"x", second).getCode());
    EXPECT_EQ(1, second.use_count()) << "the offered node was destroyed";
    // The refusal leaves x first and y second in the ordered children.
    ASSERT_EQ(2u, root->children().size());
    EXPECT_EQ(first.get(), root->children()[0]->value());
    EXPECT_EQ(first.get(), root->find(u"x")->value());
    EXPECT_EQ(2002, root->addChild(nullptr).getCode());
    EXPECT_EQ(2002, root->attachChild(nullptr).getCode());
}

TEST(CollectNode, AttachReplacesDetachRemovesAndOrderedWinsLookup)
{
    auto root = makeTreeTestRoot();
    auto firstRecord = std::make_shared<TreeTestRecord>();
    auto secondRecord = std::make_shared<TreeTestRecord>();
    auto orderedRecord = std::make_shared<TreeTestRecord>();
    // Attaching the same name twice replaces the attached child. The node drops firstRecord,
    // leaving the test as its only holder.
    EXPECT_EQ(2000, root->attachChild(std::make_unique<ConfigNode<TreeTestRecord>>(u"x", firstRecord)).getCode());
    EXPECT_EQ(2000, root->attachChild(std::make_unique<ConfigNode<TreeTestRecord>>(u"x", secondRecord)).getCode());
    EXPECT_EQ(1, firstRecord.use_count());
    ASSERT_EQ(1u, root->attachedChildren().size());
    EXPECT_EQ(secondRecord.get(), root->find(u"x")->value());

    // An ordered child of the same name sits beside the attached one, and find returns the ordered
    // one.
    ASSERT_EQ(2000, comm::config::bindNode(*root, u"x", orderedRecord).getCode());
    EXPECT_EQ(orderedRecord.get(), root->find(u"x")->value());
    EXPECT_TRUE(root->hasChildren());

    // detachChild removes only the attached x. The second call finds none and returns 2008, and
    // lookup still reaches the ordered child.
    EXPECT_EQ(2000, root->detachChild(u"x").getCode());
    EXPECT_EQ(2008, root->detachChild(u"x").getCode());
    EXPECT_EQ(1, secondRecord.use_count());
    EXPECT_EQ(orderedRecord.get(), root->find(u"x")->value());
}

TEST(CollectNode, DepthLimitsTheWalk)
{
    TreeTestChain chain;
    IConfigNode& a = *chain.root->find(u"a");
    const struct
    {
        int32 depth;
        const char16_t* expected;
    } cases[] = {
        {0, u"a::setting = 1\n"},
        {1, u"a::setting = 1\na/b::setting = 2\n"},
        {-1, u"a::setting = 1\na/b::setting = 2\na/b/c::setting = 3\n"},
    };
    // Depth 0 collects only a, each step adds one level, and -1 walks the whole chain.
    for (const auto& entry : cases) {
        CollectOptions options;
        options.depth = entry.depth;
        QvMemStore store;
        WideTextBuffer buffer(&store);
        a.collect(u"a/", options, buffer);
        EXPECT_EQ(entry.expected, std::u16string(buffer.text(), buffer.length())) << entry.depth;
    }
}

TEST(CollectNode, RootRecordLinesBeginWithSeparatorAndQuietRecordsStillWalkChildren)
{
    auto rootRecord = std::make_shared<TreeTestRecord>();
    ConfigNode<TreeTestRecord> root(u"", rootRecord);
    auto quiet = std::make_shared<TreeTestRecord>();
    quiet->quiet = true;
    auto leaf = std::make_shared<TreeTestRecord>();
    leaf->setting = 9;
    ASSERT_EQ(2000, comm::config::bindNode(root, u"quiet", quiet).getCode());
    ASSERT_EQ(2000, comm::config::bindNode(*root.find(u"quiet"), u"leaf", leaf).getCode());
    // The root's path is empty, so its line starts with '::'. The quiet node adds no line, but its
    // leaf is still reached as quiet/leaf.
    EXPECT_EQ(u"::setting = 1\nquiet/leaf::setting = 9\n", dumpTree(root));
}

TEST(CollectNode, CloneSharesTheRecordAndSnapshotCopiesIt)
{
    TreeTestChain chain;
    chain.root->attachChild(std::make_unique<ConfigNode<TreeTestRecord>>(u"extra", std::make_shared<TreeTestRecord>()));
    // The clone points at the same records, so the later change to c shows through it. The
    // snapshot copied c's record earlier and keeps 3.
    const std::unique_ptr<IConfigNode> clone = chain.root->clone();
    const std::unique_ptr<IConfigNode> snapshot = chain.root->snapshot();
    ASSERT_NE(nullptr, clone);
    ASSERT_NE(nullptr, snapshot);

    chain.c->setting = 30;
    EXPECT_EQ(30, static_cast<TreeTestRecord*>(clone->find(u"a/b/c")->value())->setting);
    EXPECT_EQ(3, static_cast<TreeTestRecord*>(snapshot->find(u"a/b/c")->value())->setting);
    // The snapshot keeps the attached child extra, and its root, built with a null record, has no
    // value.
    EXPECT_NE(nullptr, snapshot->find(u"extra"));
    EXPECT_EQ(1u, snapshot->attachedChildren().size());
    EXPECT_FALSE(snapshot->hasValue());
    // With iterate 0 attached children are left out, so extra does not appear in the clone's dump.
    EXPECT_EQ(u"a::setting = 1\na/b::setting = 2\na/b/c::setting = 30\n", dumpTree(*clone, iterateOptions(0)));
}

TEST(CollectNode, IterateModeSelectsAttachedChildren)
{
    comm::stats::StatsNode<comm::stats::NilStats> root(u"", nullptr);
    auto spany = std::make_unique<comm::stats::IteratingStatsNode>(u"spany");
    auto attachedRecord = std::make_shared<TreeTestStats>();
    attachedRecord->hits = 5;
    spany->attachChild(std::make_unique<comm::stats::StatsNode<TreeTestStats>>(u"7", attachedRecord));
    EXPECT_TRUE(spany->iterate());
    ASSERT_EQ(2000, root.addChild(std::move(spany)).getCode());
    comm::stats::IStatsNode* group = nullptr;
    ASSERT_EQ(2000, comm::stats::addNode(root, u"group", &group).getCode());
    auto hidden = std::make_shared<TreeTestStats>();
    group->attachChild(std::make_unique<comm::stats::StatsNode<TreeTestStats>>(u"8", hidden));
    std::shared_ptr<TreeTestStats> ordered;
    ASSERT_EQ(2000, comm::stats::bindNode(*group, u"ordered", ordered).getCode());

    // Iterate 0 lists only ordered children, and 1 lists nothing. Value 2 lists ordered and
    // attached children everywhere. Value 3 lists ordered children plus the attached children of
    // iterating nodes such as spany, but not group/8.
    const struct
    {
        int32 iterate;
        const char16_t* expected;
    } cases[] = {
        {0, u"group/ordered::hits = 0\n"},
        {1, u""},
        {2, u"spany/7::hits = 5\ngroup/ordered::hits = 0\ngroup/8::hits = 0\n"},
        {3, u"spany/7::hits = 5\ngroup/ordered::hits = 0\n"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.expected, dumpTree(root, iterateOptions(entry.iterate))) << entry.iterate;
    }
    const auto snapshot = root.find(u"spany")->snapshot();
    EXPECT_FALSE(snapshot->iterate()) << "copies of the iterating node are ordinary groups";
}

// A holder that binds one record, or a group with another, and is complete only
// when both pointers are set.
struct TreeTestHolder
{
    std::shared_ptr<TreeTestRecord> first;
    std::shared_ptr<TreeTestRecord> second;
    bool bindSecond = true;
    std::unique_ptr<IConfigNode> tree;
    IConfigNode* boundRoot = nullptr;

    // Remembers the node it binds under, then binds first and, unless bindSecond is false, second.
    // bindNode fills the shared_ptr it is given, which is what isComplete checks.
    QvResult bind(IConfigNode& node)
    {
        boundRoot = &node;
        QvResult result = comm::config::bindNode(node, u"first", first);
        if (result.failed() || !bindSecond) return result;
        return comm::config::bindNode(node, u"second", second);
    }
    bool isComplete() const { return first && second; }
    void keepTree(std::unique_ptr<IConfigNode> root) { tree = std::move(root); }
    // Only forgets the bound root. The null boundRoot after a failed build shows that buildTree
    // calls it.
    void dropTree() { boundRoot = nullptr; }
};

TEST(CollectNode, BuildTreeKeepsACompleteTreeAndDestroysAnIncompleteOne)
{
    TreeTestHolder complete;
    // buildTree creates a root, binds the holder into it and, when the holder is complete, hands
    // the root to keepTree.
    ASSERT_EQ(2000, comm::config::buildTree(complete, u"root").getCode());
    ASSERT_NE(nullptr, complete.tree);
    EXPECT_EQ(u"first::setting = 1\nsecond::setting = 1\n", dumpTree(*complete.tree));
    EXPECT_EQ(complete.tree.get(), complete.boundRoot);

    TreeTestHolder incomplete;
    incomplete.bindSecond = false;
    // Without second the holder is incomplete. buildTree returns 2022, destroys the partial tree
    // so that only the holder still has first, and clears boundRoot through dropTree.
    EXPECT_EQ(2022, comm::config::buildTree(incomplete, u"root").getCode());
    EXPECT_EQ(nullptr, incomplete.tree);
    EXPECT_EQ(nullptr, incomplete.boundRoot);
    ASSERT_NE(nullptr, incomplete.first);
    EXPECT_EQ(1, incomplete.first.use_count()) << "the partial tree was destroyed";

    TreeTestHolder grouped;
    IConfigNode* group = nullptr;
    auto root = makeTreeTestRoot();
    // bindGroup binds the holder under a new group node. A second group with the same name is
    // refused with 2009, just like a duplicate ordered child.
    ASSERT_EQ(2000, comm::config::bindGroup(*root, u"group", grouped).getCode());
    group = root->find(u"group");
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(group, grouped.boundRoot);
    EXPECT_EQ(2009, comm::config::bindGroup(*root, u"group", grouped).getCode());
}

} // namespace
