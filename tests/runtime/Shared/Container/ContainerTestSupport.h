#pragma once
// Helpers of the container and qvxml archive tests: an allocator with a budget,
// documents saved to and loaded from real byte blocks, and member listings.

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Memory/QvAllocator.h"

class QvContainer;

namespace containertest {

// Heap memory that refuses every allocation once its budget of allocations is
// spent (a budget of -1: never). Counts what is still live.
class BudgetAllocator : public QvAllocator
{
public:
    explicit BudgetAllocator(long budget = -1) : _budget(budget) {}
    BudgetAllocator(const BudgetAllocator&) = delete;
    BudgetAllocator& operator=(const BudgetAllocator&) = delete;

    void* allocate(std::size_t size) override;
    void free(void* pointer) override;
    void reset() override {}

    void setBudget(long budget) { _budget = budget; }
    long liveAllocations() const { return _live; }

private:
    long _budget;
    long _live = 0;
};

// The document text (UTF-8, without the count and the zero byte) of the container,
// as QvXMLArchive::save stores it; the save must succeed.
std::string saveText(const QvContainer& container, bool frameDocument);

// Loads a UTF-8 document, stored with its count, into the container.
QvResult loadText(const std::string& document, QvContainer& container);

// The members' names in walking order, as UTF-8.
std::vector<std::string> memberNames(const QvContainer& container);

} // namespace containertest
