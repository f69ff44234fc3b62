#pragma once
// The module global: the one static object through which the pages, the wizard
// model and the archive runner find the wizard's report folder, result folder
// and version text. The main thread writes the report folder and the version
// text at start-up, before any other thread exists; the UI thread writes the
// result folder.

#include "runtime/Shared/Strings/QvString.h"

class CWizardModule
{
public:
    CWizardModule() = default;
    CWizardModule(const CWizardModule&) = delete;
    CWizardModule& operator=(const CWizardModule&) = delete;

    // The "Report" folder below the log folder; the test runners write the report
    // files there and the archive runner packs it.
    QvString _reportFolder;
    // The folder that receives the report archive.
    QvString _resultFolder;
    // "Version 8.0 Build 49", shown on the welcome pages.
    QvString _versionText;
};

extern CWizardModule gWizardModule;
