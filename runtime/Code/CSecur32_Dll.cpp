/*
 * Loads SECUR32.DLL, else SECURITY.DLL from the system folder, then keeps the function table that
 * InitSecurityInterfaceW answers.
 */
#include "runtime/Code/CSecur32_Dll.h"

CSecur32_Dll::CSecur32_Dll() : QvLoadLibrary(u"SECUR32.DLL", 0)
{
    if (getModule() == nullptr) {
        initialize(u"SECURITY.DLL", false, kSystemFolder);
    }
    platform::loader::secur32::InitSecurityInterfaceWFunction initSecurityInterface = nullptr;
    resolve(initSecurityInterface, "InitSecurityInterfaceW");
    if (initSecurityInterface != nullptr) {
        pFunctionTable = initSecurityInterface();
    }
}
