#pragma once
// The security-package interface, bound at run time from the system folder:
// "SECUR32.DLL", else "SECURITY.DLL", and the function table that its
// InitSecurityInterfaceW gives. The table is null when neither library loads,
// the export is missing or it answers none. One instance per process, made on
// first use (get) and kept until exit.

#include "platform/loader/Secur32StandIn.h"
#include "runtime/Code/QvApiTableHolder.h"
#include "runtime/Code/QvLoadLibrary.h"

class CSecur32_Dll : public QvLoadLibrary, public QvApiTableHolder<CSecur32_Dll>
{
public:
    CSecur32_Dll();

    platform::sspi::SecurityFunctionTableW* pFunctionTable = nullptr;
};
