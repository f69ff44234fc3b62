/*
 * The constructor swaps in a raise handler that throws ContractViolation carrying the exception
 * code and saves the previous handler. The destructor restores it, so nested traps unwind in
 * reverse order.
 */
#include "tests/support/ContractTrap.h"

namespace qvtest {
namespace {

void throwViolation(uint32 exceptionCode)
{
    throw ContractViolation(exceptionCode);
}

} // namespace

ContractViolation::ContractViolation(uint32 exceptionCode)
    : std::runtime_error("contract violated"), _exceptionCode(exceptionCode)
{
}

ContractTrap::ContractTrap() : _previous(QvContract::setRaiseHandler(throwViolation)) {}

ContractTrap::~ContractTrap()
{
    QvContract::setRaiseHandler(_previous);
}

} // namespace qvtest
