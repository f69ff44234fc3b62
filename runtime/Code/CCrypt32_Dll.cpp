/*
 * Loads CRYPT32.DLL and binds the DPAPI protect and unprotect exports by name.
 */
#include "runtime/Code/CCrypt32_Dll.h"

CCrypt32_Dll::CCrypt32_Dll() : QvLoadLibrary(u"CRYPT32.DLL", 0)
{
    resolve(pCryptProtectData, "CryptProtectData");
    resolve(pCryptUnprotectData, "CryptUnprotectData");
}
