#pragma once
// Sets (or, with no value, unsets) an environment variable for the life of
// the object and restores what was there before.

#include <optional>
#include <string>

namespace qvtest {

class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
    ~ScopedEnvironmentVariable();

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string _name;
    std::optional<std::string> _previous;
};

}  // namespace qvtest
