#pragma once
// A first-in first-out queue over one vector: taken items leave a gap at the
// front that is reclaimed when the queue runs empty or the gap outgrows what
// is queued, so a steady flow reuses one allocation instead of a deque's
// chunk per few items.

#include <cstddef>
#include <utility>
#include <vector>

namespace comm::schedule::task {

template <typename T>
class VectorQueue
{
public:
    bool empty() const { return _head == _items.size(); }
    std::size_t size() const { return _items.size() - _head; }
    const T& front() const { return _items[_head]; }
    const T& back() const { return _items.back(); }

    void push_back(T item)
    {
        if (empty()) {
            _items.clear();
            _head = 0;
        } else if (_head >= kCompactAfter && _head >= size()) {
            _items.erase(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(_head));
            _head = 0;
        }
        _items.push_back(std::move(item));
    }

    // The front item, moved out of the queue (there is one).
    T take_front()
    {
        T item = std::move(_items[_head]);
        ++_head;
        return item;
    }

    // Moves every queued item out, in order, and empties the queue.
    std::vector<T> take_all()
    {
        std::vector<T> items;
        take_all_into(items);
        return items;
    }

    // The same into an empty vector, whose storage the queue keeps for later
    // items: a whole queue changes hands without moving an item.
    void take_all_into(std::vector<T>& empty)
    {
        _items.erase(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(_head));
        _head = 0;
        _items.swap(empty);
    }

    // Queues the items, in order, in place of an empty queue and takes their
    // storage; the vector is left empty with the queue's old storage.
    void refill(std::vector<T>& items)
    {
        _items.clear();
        _head = 0;
        _items.swap(items);
    }

    // When the queue and the vector are both empty and the vector holds more
    // storage, the two exchange storage: storage handed over by take_all_into
    // comes back for the next burst instead of growing a new one from nothing.
    void reclaim_storage(std::vector<T>& empty)
    {
        if (!this->empty() || !empty.empty() || empty.capacity() <= _items.capacity()) return;
        _items.clear();
        _head = 0;
        _items.swap(empty);
    }

private:
    static constexpr std::size_t kCompactAfter = 64;

    std::vector<T> _items;
    std::size_t _head = 0;   // the first queued item; those before it were taken
};

} // namespace comm::schedule::task
