#pragma once
// A tree node with a record of type T, shared with the component that owns the
// record: the component updates it through its own pointer, the node exposes it
// for dumps and copies. With the empty record types (NilConfig, NilStats) and no
// record it is a plain grouping node.

#include <memory>

#include "comm/collect/AbstractNode.h"
#include "comm/collect/NoThrowMake.h"

namespace comm::collect {

template <typename NodeT, typename T>
class ValueNode : public AbstractNode<NodeT>
{
public:
    ValueNode(const QvString& name, std::shared_ptr<T> value) : AbstractNode<NodeT>(name), _value(std::move(value))
    {
    }

    bool hasValue() const override { return _value != nullptr; }
    typename NodeT::Record* value() const override { return _value.get(); }
    const std::shared_ptr<T>& record() const { return _value; }

    std::unique_ptr<NodeT> clone() const override
    {
        auto copy = makeUniqueNoThrow<ValueNode>(this->_name, _value);
        if (!copy) return nullptr;
        copy->_children.copyFrom(this->_children, [](const NodeT& child) { return child.clone(); });
        return copy;
    }

    std::unique_ptr<NodeT> snapshot() const override
    {
        std::shared_ptr<T> recordCopy;
        if (_value) {
            recordCopy = makeSharedNoThrow<T>(*_value);
            if (!recordCopy) return nullptr;
        }
        auto copy = makeUniqueNoThrow<ValueNode>(this->_name, std::move(recordCopy));
        if (!copy) return nullptr;
        copy->_children.copyFrom(this->_children, [](const NodeT& child) { return child.snapshot(); });
        return copy;
    }

private:
    std::shared_ptr<T> _value;
};

} // namespace comm::collect
