/*
 * Saves the variable's value, or its absence, at construction and applies the new value. The
 * destructor applies the saved one through the same assign, so a variable that was unset ends up
 * unset again.
 */
#include "tests/support/ScopedEnvironmentVariable.h"

#include <cstdlib>
#include <utility>

namespace qvtest {

namespace {

void assign(const std::string& name, const std::optional<std::string>& value)
{
    if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : _name(std::move(name))
{
    if (const char* previous = std::getenv(_name.c_str()); previous != nullptr) {
        // Copied at once, because the string that getenv points to may change with the setenv or
        // unsetenv that follows.
        _previous = previous;
    }
    assign(_name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    assign(_name, _previous);
}

}  // namespace qvtest
