#pragma once
// Turns the contract check's exception 0xE000000A into a C++ exception while it lives,
// so that a test can observe a violated contract and go on:
//
//     qvtest::ContractTrap trap;
//     EXPECT_THROW(text.setLength(99), qvtest::ContractViolation);

#include <stdexcept>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Debugging/QvContract.h"

namespace qvtest {

class ContractViolation : public std::runtime_error
{
public:
    explicit ContractViolation(uint32 exceptionCode);
    uint32 exceptionCode() const { return _exceptionCode; }

private:
    uint32 _exceptionCode;
};

class ContractTrap
{
public:
    ContractTrap();
    ~ContractTrap();
    ContractTrap(const ContractTrap&) = delete;
    ContractTrap& operator=(const ContractTrap&) = delete;

private:
    QvContract::RaiseHandler _previous;
};

} // namespace qvtest
