/*
 * Converts the module name to UTF-8 for the platform query and maps its success to 1 and failure
 * to 0.
 */
#include "runtime/Code/QvModuleFileVersion.h"

#include "platform/loader/ModuleVersion.h"
#include "runtime/Code/QvNativeText.h"

int32 QvGetModuleFileVersion(const QvChar* moduleName, uint32& versionMS, uint32& versionLS)
{
    return platform::loader::moduleFileVersion(QvNativeText::toUTF8(moduleName), versionMS, versionLS) ? 1 : 0;
}
