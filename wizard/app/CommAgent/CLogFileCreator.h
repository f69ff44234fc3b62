#pragma once
// Names the process in the log and makes the program's folder the current
// folder. Its constructor runs once, when the plugin application is made; it
// changes process-wide state, so tests make it only in child processes.

#include "runtime/Shared/Strings/QvQueryString.h"
#include "runtime/Shared/Strings/QvString.h"

class CLogFileCreator
{
public:
    // Sets the current folder to the program file's folder, then init with it.
    explicit CLogFileCreator(const QvQueryString& commandLine);
    CLogFileCreator(const CLogFileCreator&) = delete;
    CLogFileCreator& operator=(const CLogFileCreator&) = delete;

    // The process's log name: "ModuleName" when present and not empty, else the
    // program file's base name; "Index" above 0 appended as "_%02u".
    static QvString makeProcessLogName(const QvString& programFile, const QvQueryString& commandLine);

private:
    // Logs the folder and sets the process's log name.
    static void init(const QvString& folder, const QvString& programFile, const QvQueryString& commandLine);
};
