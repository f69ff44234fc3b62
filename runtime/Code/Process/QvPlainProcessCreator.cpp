/*
 * Turns a creation request into the platform launcher's parameters and runs it, mapping a nonzero
 * launcher error to the Win32 error result of "CreateProcess".
 */
#include "runtime/Code/Process/QvPlainProcessCreator.h"

#include "platform/process/ProcessErrors.h"

namespace process = platform::process;

namespace {

// Copies exactly getLength code units, so the result does not rest on a terminating zero.
std::u16string toText(const QvString& text)
{
    return std::u16string(text.getText(), text.getLength());
}

} // namespace

QvResult QvPlainProcessCreator::createProcess(const QvProcessCreation& creation, process::CreatedProcess& created)
{
    process::ProcessCreationParameters parameters;
    parameters.applicationName = toText(creation.applicationName);
    // Reserved so the copy loop allocates at most once.
    parameters.arguments.reserve(creation.arguments.size());
    for (const QvString& argument : creation.arguments) parameters.arguments.push_back(toText(argument));
    parameters.environmentBlock = creation.environmentBlock;
    if (creation.workingDirectory) parameters.workingFolder = toText(*creation.workingDirectory);
    // Only the suspended bit of the flags is passed on; for example, 0x404 launches suspended, and
    // bit 0x400 reaches the launcher in no form.
    parameters.suspended = (creation.creationFlags & QvProcessCreation::kCreateSuspended) != 0;

    const uint32 error = process::createProcess(parameters, created);
    if (error == process::kErrorSuccess) return QvResult(QvError::eNoError);
    QvResult failure = QvResult::fromWin32Error(u"CreateProcess", static_cast<int32>(error));
    // Only not-found errors get the program path line; other errors carry just the Win32 result.
    if (error == process::kErrorFileNotFound || error == process::kErrorPathNotFound) {
        failure.appendMessage(u"program path: \"%s\"", creation.applicationName.getText());
    }
    return QvResult::errorReturned(failure, QV_LOCATION);
}
