/*
 * Finds the running program's file, makes its folder the current folder, logs that folder and sets
 * the process's log name from the command line. The constructor does this once, in that order. A
 * failure to find the program or to change folder is only logged, so construction goes on with
 * whatever folder was derived.
 */
#include "wizard/app/CommAgent/CLogFileCreator.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/File/QvDirectory.h"
#include "runtime/Shared/File/QvFileSpec.h"

CLogFileCreator::CLogFileCreator(const QvQueryString& commandLine)
{
    QvString programFile;
    const QvResult found = QvFileSpec::getModuleFileName(programFile);
    if (found.failed()) found.logError(u"Program file not found");
    QvString folder;
    QvFileSpec::getPart(folder, QvFileSpec::eRootAndDirectories, programFile);
    // An empty folder, as when the program file was not found, leaves the current folder as it
    // was.
    if (folder.isEmpty() == QvStatus::eNo) {
        const QvResult changed = QvDirectory::setCurrentDirectory(folder);
        if (changed.failed()) changed.logError(u"Current folder not changed");
    }
    init(folder, programFile, commandLine);
}

QvString CLogFileCreator::makeProcessLogName(const QvString& programFile, const QvQueryString& commandLine)
{
    QvString name;
    if (commandLine.getValue(u"ModuleName", name).failed() || name.isEmpty() == QvStatus::eYes) {
        QvFileSpec::getPart(name, QvFileSpec::eBaseName, programFile);
    }
    QvString indexText;
    int32 index = 0;
    // Index text that does not parse, or is 0 or negative, adds nothing. Index 3 gives "name_03"
    // and Index 120 gives "name_120", since %02u only pads to two digits.
    if (commandLine.getValue(u"Index", indexText).succeeded() && indexText.toInt32(index).succeeded() && index > 0) {
        QvString suffix;
        suffix.format(u"_%02u", static_cast<uint32>(index));
        name += suffix;
    }
    return name;
}

void CLogFileCreator::init(const QvString& folder, const QvString& programFile, const QvQueryString& commandLine)
{
    QvDebug::logMessage(0, nullptr, nullptr, u"%s - log dir: %s", u"CLogFileCreator::init()", folder.getText());
    const QvString name = makeProcessLogName(programFile, commandLine);
    QvDebug::setProcessName(name.getText());
}
