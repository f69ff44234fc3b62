#pragma once
// Checks on the names that temporary files and folders are given.

#include <string>

namespace qvtest {

// "<start><8 upper-case hexadecimal digits><end>".
bool hasTemporaryNameForm(const std::string& path, const std::string& start, const std::string& end);

} // namespace qvtest
