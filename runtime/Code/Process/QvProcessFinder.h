#pragma once
// Enumerates the running processes with their image names and paths (the
// numeric folders of /proc, by ascending id).

#include "runtime/Shared/Code/QvResult.h"

class QvProcessManager;
class QvProcessVisitor;

class QvProcessFinder
{
public:
    // The manager answers the same-session question.
    explicit QvProcessFinder(QvProcessManager& manager) : _manager(manager) {}
    QvProcessFinder(const QvProcessFinder&) = delete;
    QvProcessFinder& operator=(const QvProcessFinder&) = delete;

    // Visits every running process (with sameSession, only those the manager
    // reports in the current session) until the visitor answers eEnd.
    // Answers eNoError, or eSomeError when a process could not be read or its
    // session could not be told: each such process leaves the failure's text
    // followed by "(PID=<id>)" as a line of the message, is skipped, and the
    // others are still visited. A failure to list the processes at all is the
    // Win32 error result of "EnumProcesses".
    QvResult enumerate(QvProcessVisitor& visitor, bool sameSession);

private:
    QvProcessManager& _manager;
};
