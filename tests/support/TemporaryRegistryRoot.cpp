/*
 * Makes a unique temporary folder with mkdtemp and points RegistryStore's root at it while the
 * object lives. The destructor resets the root, adds owner permissions throughout the tree, then
 * removes it.
 */
#include "tests/support/TemporaryRegistryRoot.h"

#include "platform/registry/RegistryStore.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qvtest {

TemporaryRegistryRoot::TemporaryRegistryRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qv-registry-XXXXXX";
    // mkdtemp fills in the XXXXXX of pattern in place, so _path receives the name actually
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    _path = pattern;
    // The root is set only after the folder exists.
    platform::registry::RegistryStore::setRootFolder(_path);
}

TemporaryRegistryRoot::~TemporaryRegistryRoot()
{
    platform::registry::RegistryStore::resetRootFolder();
    std::error_code ignored;
    // Tests may leave folders read-only; give them back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
    }
    // The top folder also gets its owner permissions back, since removing its entries needs write
    // and search rights on it.
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(_path, ignored);
}

}  // namespace qvtest
