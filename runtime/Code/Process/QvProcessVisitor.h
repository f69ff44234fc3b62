#pragma once
// What QvProcessFinder::enumerate calls for every running process.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvProcessVisitor
{
public:
    virtual ~QvProcessVisitor() = default;

    // imageName is the file name of the executable, imagePath its full path
    // (empty when it cannot be read). Answering eEnd stops the enumeration;
    // every other answer lets it go on.
    virtual QvResult visit(const QvString& imageName, const QvString& imagePath, uint32 processId) = 0;
};
