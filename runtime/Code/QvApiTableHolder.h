#pragma once
// The single process-wide instance of an API table (QvLoadLibrary.h): made on
// first use, deleted by destroy (the runtime globals do it at exit). Creation
// and destruction are locked, since some tables are made on first use from any
// thread.

#include <memory>
#include <mutex>
#include <new>

template <typename Table>
class QvApiTableHolder
{
public:
    // The instance, made now if needed; null only when it could not be allocated.
    static Table* get()
    {
        std::lock_guard guard(_lock());
        std::unique_ptr<Table>& table = _table();
        if (!table) table.reset(new (std::nothrow) Table);
        return table.get();
    }

    static void destroy()
    {
        std::unique_ptr<Table> table;
        {
            std::lock_guard guard(_lock());
            table = std::move(_table());
        }
    }

private:
    static std::mutex& _lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::unique_ptr<Table>& _table()
    {
        static std::unique_ptr<Table> table;
        return table;
    }
};
