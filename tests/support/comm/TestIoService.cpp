/*
 * Files io stacks in a map under the UTF-16 text of each of their keys, drops every entry of a
 * stack on unregistering, and finds a key's text again. The counters record every call.
 * registerCode lets a test make registering fail before anything is filed.
 */
#include "tests/support/comm/TestIoService.h"

namespace qvtest {

namespace {

std::u16string keyText(const comm::io::device::DeviceDescriptor& key)
{
    // Reads the key's QvChar text as char16_t and copies it up to its first zero unit.
    return reinterpret_cast<const char16_t*>(key.text().getText());
}

} // namespace

int32 TestIoService::registerStackKeys(const std::shared_ptr<comm::io::stack::IoStack>& stack)
{
    ++registrations;
    // The count is taken before this check, so refused registrations count too.
    if (registerCode != 2000) return registerCode;
    if (!stack) return 2002;
    // A key text that is already filed is re-pointed to this stack.
    for (const auto& key : stack->getKeys()) stacks[keyText(*key)] = stack;
    return 2000;
}

int32 TestIoService::unregisterStack(const std::shared_ptr<comm::io::stack::IoStack>& stack)
{
    ++unregistrations;
    for (auto entry = stacks.begin(); entry != stacks.end();) {
        // erase returns the following entry, so the walk stays valid while removing.
        entry = entry->second == stack ? stacks.erase(entry) : std::next(entry);
    }
    return 2000;
}

int32 TestIoService::findStack(const std::shared_ptr<comm::io::device::DeviceDescriptor>& key,
                               std::shared_ptr<comm::io::stack::IoStack>& out)
{
    // A null key is treated as not found (2008).
    const auto found = key ? stacks.find(keyText(*key)) : stacks.end();
    if (found == stacks.end()) return 2008;
    out = found->second;
    return 2000;
}

} // namespace qvtest
