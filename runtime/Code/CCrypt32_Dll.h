#pragma once
// The "CRYPT32.DLL" functions of the data-protection API, bound at run time
// from the system folder: CryptProtectData, then CryptUnprotectData. The
// protected registry entries use DPAPI only when this table is usable. One
// instance per process, made on first use (get) and kept until exit.

#include "platform/loader/Crypt32StandIn.h"
#include "runtime/Code/QvApiTableHolder.h"
#include "runtime/Code/QvLoadLibrary.h"

class CCrypt32_Dll : public QvLoadLibrary, public QvApiTableHolder<CCrypt32_Dll>
{
public:
    CCrypt32_Dll();

    platform::loader::crypt32::CryptProtectDataFunction pCryptProtectData = nullptr;
    platform::loader::crypt32::CryptUnprotectDataFunction pCryptUnprotectData = nullptr;
};
