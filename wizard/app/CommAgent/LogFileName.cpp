/*
 * Turns a configured log file name into a full path, and when rotation is asked for, into the
 * first free name of a numbered set built by makeRotationPattern and chosen by
 * QvFile::getRotatingFileName.
 */
#include "wizard/app/CommAgent/LogFileName.h"

#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/File/QvFileSpec.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr int32 kHighestRotationIndex = 99;

QvString literalInPattern(const QvString& text)
{
    // For example, "a%b" becomes "a%%b", which the pattern reader takes as a literal percent sign.
    QvString escaped(text);
    escaped.replaceAll(QvString(u"%"), QvString(u"%%"));
    return escaped;
}

} // namespace

QvResult makeRotationPattern(const QvString& path, QvString& pattern)
{
    QvString folder;
    QvString fileName;
    QvFileSpec::getPart(folder, QvFileSpec::eRootAndDirectories, path);
    QvFileSpec::getPart(fileName, QvFileSpec::eFileName, path);
    // The last dot starts the extension: "x.tar.log" gives base "x.tar" and extension ".log",
    // while a name with no dot is all base and gets no extension after "_%02u".
    const int32 dot = fileName.findLast(u".");
    const QvString baseName = dot >= 0 ? fileName.left(dot) : fileName;

    pattern = literalInPattern(folder);
    if (baseName.contains(u"%") == QvStatus::eYes) {
        // The whole file name, extension included, is used without escaping, so its own "%"
        // sequences do the numbering.
        pattern += fileName;
    } else {
        pattern += literalInPattern(baseName);
        pattern += u"_%02u";
        if (dot >= 0) pattern += literalInPattern(fileName.substr(dot));
    }
    return QvResult(QvError::eNoError);
}

QvResult prepareLogFileName(const QvString& name, bool rotate, QvString& out)
{
    if (name.isEmpty() == QvStatus::eYes) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);

    QvString path(name);
    if (name.contains(u"/") != QvStatus::eYes) {
        if (const QvResult found = QvFileSpec::getModuleFileName(path); found.failed()) {
            return QvResult::errorReturned(found, QV_LOCATION);
        }
        path += name;
    }
    if (rotate) {
        QvString pattern;
        // The result is not checked because makeRotationPattern always answers eNoError.
        makeRotationPattern(path, pattern);
        if (const QvResult chosen = QvFile::getRotatingFileName(pattern, kHighestRotationIndex, true, path);
            chosen.failed()) {
            return QvResult::errorReturned(chosen, QV_LOCATION);
        }
    }
    if (path.isEmpty() == QvStatus::eYes) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    out = path;
    return QvResult(QvError::eNoError);
}
