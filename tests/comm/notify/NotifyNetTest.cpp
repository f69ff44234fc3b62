// The notification net: who is told, and what a cleared net still does.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "comm/notify/NotifyNet.h"

namespace notify_net_test {

using comm::notify::NotifyNet;

// Held by shared_ptr in the tests below. After a notify pass, a listener whose last owner was
// released is no longer told and no longer counted.
struct Listener final : comm::notify::IPayloadNotifiable<long long>
{
    void notify(const long long& payload) override { told.push_back(payload); }
    std::vector<long long> told;
};

// Dereferences the payload, so these tests rely on the net passing a non-null pointer.
struct Target final : comm::notify::INotifyTarget<long long>
{
    // value is the number of times the target was added. Adding the same target twice is reported
    // once as {2, 42}, not as two calls.
    void notify(int64 value, const long long* payload) override { told.emplace_back(value, *payload); }
    std::vector<std::pair<int64, long long>> told;
};

TEST(NotifyNetTest, TellsTargetsAndLiveListeners)
{
    NotifyNet<long long> net;
    Target target;
    net.addTarget(&target);
    net.addTarget(&target);
    auto kept = std::make_shared<Listener>();
    auto gone = std::make_shared<Listener>();
    net.addListener(kept);
    net.addListener(gone);
    // Releasing this listener before any notify means it is never told, and listenerCount drops to
    // 1.
    gone.reset();
    const auto first = net.makeNotifiable();
    const auto second = net.makeNotifiable();

    // Any notifiable made by the net reaches the same targets and listeners.
    second->notify(42);
    EXPECT_EQ(target.told, (std::vector<std::pair<int64, long long>>{{2, 42}}));
    EXPECT_EQ(kept->told, std::vector<long long>{42});
    EXPECT_EQ(net.listenerCount(), 1u);

    // One removeTarget call drops both registrations, so the next notify adds nothing to
    // target.told.
    net.removeTarget(&target);
    first->notify(7);
    EXPECT_EQ(target.told.size(), 1u);
    EXPECT_EQ(kept->told, (std::vector<long long>{42, 7}));
}

// A notifiable is inert once it is removed, once the net is cleared, or once the net is destroyed.
// clear also drops the listener, so it must be added again before outlived can reach it. Of the
// four notifies, only 3 arrives.
TEST(NotifyNetTest, ClearedOrRemovedNotifiablesDoNothing)
{
    auto listener = std::make_shared<Listener>();
    std::shared_ptr<comm::notify::IPayloadNotifiable<long long>> removed;
    std::shared_ptr<comm::notify::IPayloadNotifiable<long long>> cleared;
    std::shared_ptr<comm::notify::IPayloadNotifiable<long long>> outlived;
    {
        NotifyNet<long long> net;
        net.addListener(listener);
        removed = net.makeNotifiable();
        net.removeNotifiable(removed);
        removed->notify(1);
        cleared = net.makeNotifiable();
        net.clear();
        cleared->notify(2);
        net.addListener(listener);
        outlived = net.makeNotifiable();
        outlived->notify(3);
    }
    outlived->notify(4);
    EXPECT_EQ(listener->told, std::vector<long long>{3});
}

// A target that changes the net while it is told: the pass goes on over the
// targets it started with; the next pass sees the change.
TEST(NotifyNetTest, ChangesMadeWhileToldTakeEffectFromTheNextPass)
{
    // Changes the net once on the first pass, then sets net to null, so the second pass makes no
    // further change.
    struct ChangingTarget final : comm::notify::INotifyTarget<long long>
    {
        void notify(int64, const long long* payload) override
        {
            told.push_back(*payload);
            if (net != nullptr) {
                net->removeTarget(other);
                net->addTarget(added);
                net = nullptr;
            }
        }
        NotifyNet<long long>* net = nullptr;
        Target* other = nullptr;
        Target* added = nullptr;
        std::vector<long long> told;
    };
    NotifyNet<long long> net;
    ChangingTarget changing;
    Target removed;
    Target last;
    Target added;
    changing.net = &net;
    changing.other = &removed;
    changing.added = &added;
    net.addTarget(&changing);
    net.addTarget(&removed);
    net.addTarget(&last);
    const auto notifiable = net.makeNotifiable();

    // Pass 1 tells changing, removed and last with value 1, but not added. Pass 2 skips removed
    // and tells added.
    notifiable->notify(1);
    notifiable->notify(2);
    EXPECT_EQ(changing.told, (std::vector<long long>{1, 2}));
    EXPECT_EQ(removed.told, (std::vector<std::pair<int64, long long>>{{1, 1}}));
    EXPECT_EQ(last.told, (std::vector<std::pair<int64, long long>>{{1, 1}, {1, 2}}));
    EXPECT_EQ(added.told, (std::vector<std::pair<int64, long long>>{{1, 2}}));
}

} // namespace notify_net_test
