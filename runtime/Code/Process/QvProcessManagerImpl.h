#pragma once
// The platform-neutral part of the process manager: command lines, the PATH
// search, the run and command-line forms of launch, and finding processes by
// image name.

#include "runtime/Code/Process/QvProcessManager.h"

class QvProcessManagerImpl : public QvProcessManager
{
public:
    QvResult runCommandLine(const QvString& commandLine) override;
    QvResult run(const QvString& program, const TextList& arguments, const TextList* environment,
                 const QvStartupInfo* startupInfo) override;
    QvResult launchCommandLine(ProcessPointer* process, const QvString& commandLine) override;
    QvResult findProcesses(const QvString& imageName, bool sameSession, std::vector<uint32>& processIds) override;
    QvResult findProcess(const QvString& imageName, bool sameSession, uint32& processId) override;
    QvResult buildCommandLine(const QvString& program, const TextList& arguments, QvString& text) override;
    QvResult buildCommandLine(const QvString& program, const QvString& arguments, QvString& text) override;
    QvResult findInPath(const QvString& fileName, QvString& fullPath, bool searchPath,
                        bool searchCurrentFolder) override;
    QvResult getCurrentProcessThreadCount(uint32& count) override;

    // Splits a command line into tokens: runs of characters above 32, where
    // a double quote toggles a quoted part in which blanks and control
    // characters do not end the token. The first token with the double quotes
    // at its ends removed is the program; the others are the arguments,
    // unchanged (quotes kept). eBadFormat when there is no token; the out
    // arguments are only written on success.
    static QvResult parseCommandLine(const QvString& commandLine, QvString& program, TextList& arguments);

    // The text without the double quotes at its ends.
    static QvString stripEndQuotes(const QvString& text);

protected:
    // The command line as a launch takes it: parseCommandLine, then the
    // double quotes at the ends of each argument removed, since each token
    // becomes one argv entry of its own.
    static QvResult _parseCommandLineForLaunch(const QvString& commandLine, QvString& program, TextList& arguments);
};
