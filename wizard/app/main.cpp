#include <cstdio>
#include <string>

#include "runtime/Shared/Init/QvFoundationGlobals.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"
#include "wizard/app/RuntimeUsers.h"
#include "wizard/app/WizardEntry.h"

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

// Until the wizard's application object and its user interface exist, the
// program starts the runtime, prints its version and ends.
int main()
{
    int32 exitCode = -1;
    if (RuntimeUsers::acquire().succeeded()) {
        QvString version;
        const bool formatted = version.format(u"Version %u.%u Build %u", 8, 0, 49).succeeded();
        if (formatted) std::puts(toUtf8(version).c_str());
        exitCode = formatted ? 0 : 1;
    }
    RuntimeUsers::release();
    return processExitStatus(exitCode);
}
