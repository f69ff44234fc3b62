#include <cstdio>
#include <string>

#include "runtime/Shared/Init/QvFoundationGlobals.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// The runtime globals: made during static initialisation, destroyed at exit.
QvFoundationGlobals gFoundationGlobals;

// stdout takes UTF-8.
std::string toUtf8(const QvString& text)
{
    std::string bytes(QvTextConversion::utf16ToUTF8(nullptr, text.getText(), 0, true), '\0');
    QvTextConversion::utf16ToUTF8(bytes.data(), text.getText(), static_cast<int32>(bytes.size()),
                                  true);
    bytes.pop_back();
    return bytes;
}

} // namespace

int main()
{
    RuntimeInitializersStore& runtime = RuntimeInitializersStore::getInstance();
    runtime.runInitializers();
    if (runtime.getResult().failed()) {
        runtime.runShutdown();
        return -1;
    }
    QvString version;
    const bool formatted = version.format(u"Version %u.%u Build %u", 8, 0, 49).succeeded();
    if (formatted) std::puts(toUtf8(version).c_str());
    runtime.runShutdown();
    return formatted ? 0 : 1;
}
