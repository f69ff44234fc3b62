#pragma once
// A per-thread shared pointer over a runtime thread-local slot. The slot is
// taken when the variable is made (index -1 when none is left: get and set then
// answer 2007) and given back when it ends. Each thread's pointer lives in a
// small box owned by the slot and released when the thread ends or clears it.

#include "comm/thread/IThreadVariable.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Threads/QvThreadVariable.h"

namespace comm::thread {

template <typename T, typename SlotT = QvThreadVariable>
class ThreadVariable : public IThreadVariable<T>
{
public:
    ThreadVariable() { SlotT::allocate(_slot, &_deleteBox); }
    ~ThreadVariable() override
    {
        if (_slot != SlotT::kNoSlot) SlotT::release(_slot);
        _slot = SlotT::kNoSlot;
    }
    ThreadVariable(const ThreadVariable&) = delete;
    ThreadVariable& operator=(const ThreadVariable&) = delete;

    int32 get(std::shared_ptr<T>& out) const override
    {
        out.reset();
        if (_slot == SlotT::kNoSlot) return QvError::eNotInitialized;
        void* box = nullptr;
        if (SlotT::get(_slot, box).failed() || !box) return QvError::eNotInitialized;
        out = *static_cast<std::shared_ptr<T>*>(box);
        return out ? QvError::eNoError : QvError::eNotInitialized;
    }

    int32 set(std::shared_ptr<T> value) override
    {
        if (_slot == SlotT::kNoSlot) return QvError::eNotInitialized;
        void* box = nullptr;
        SlotT::get(_slot, box);
        if (!value) {
            if (!box) return QvError::eNoError;
            const int32 code = SlotT::set(_slot, nullptr).getCode();
            _deleteBox(box);
            return code;
        }
        if (box) {
            *static_cast<std::shared_ptr<T>*>(box) = std::move(value);
            return QvError::eNoError;
        }
        auto owned = std::make_unique<std::shared_ptr<T>>(std::move(value));
        const int32 code = SlotT::set(_slot, owned.get()).getCode();
        if (code <= QvError::eNoError) owned.release();
        return code;
    }

private:
    static void _deleteBox(void* box) { delete static_cast<std::shared_ptr<T>*>(box); }

    int32 _slot = SlotT::kNoSlot;
};

} // namespace comm::thread
