#pragma once
// A callback that reaches its object only while the object lives: it holds a
// weak reference and a member function, and calling it does nothing once the
// object is gone. Timers are built over it, so that a timer never keeps a stack
// alive and never calls into a destroyed one.

#include <functional>
#include <memory>
#include <utility>

namespace comm::types {

template <class Object, class... Args>
class WeakFunction
{
public:
    using Method = std::function<void(Object&, Args...)>;

    WeakFunction() = default;
    WeakFunction(std::weak_ptr<Object> object, Method method)
        : _object(std::move(object)), _method(std::move(method))
    {
    }

    // Calls the function on the object when it still lives; answers whether it did.
    bool operator()(Args... args) const
    {
        const std::shared_ptr<Object> object = _object.lock();
        if (!object || !_method) return false;
        _method(*object, std::forward<Args>(args)...);
        return true;
    }

    bool expired() const { return _object.expired(); }

private:
    std::weak_ptr<Object> _object;
    Method _method;
};

template <class Object, class... Args>
WeakFunction<Object, Args...> makeWeakFunction(const std::shared_ptr<Object>& object, void (Object::*method)(Args...))
{
    return WeakFunction<Object, Args...>(object, [method](Object& target, Args... args) {
        (target.*method)(std::forward<Args>(args)...);
    });
}

} // namespace comm::types
