/*
 * Implements the platform-neutral operations of the process manager on top of the virtuals launch,
 * getCurrentEnvironment, getCurrentProcessId and getThreadCount. The run and command-line forms
 * all go through launch; a command line is split by parseCommandLine and its tokens lose their end
 * quotes before launching. findProcesses walks the processes through QvProcessFinder with an
 * ImageNameCollector. findInPath builds a folder list from PATH and the current directory and
 * checks each candidate with QvFile::exists. Each failure is wrapped with errorReturned, so the
 * location chain grows at every level.
 */
#include "runtime/Code/Process/QvProcessManagerImpl.h"

#include "runtime/Code/Process/QvProcessEnvironment.h"
#include "runtime/Code/Process/QvProcessFinder.h"
#include "runtime/Code/Process/QvProcessVisitor.h"
#include "runtime/Shared/File/QvDirectory.h"
#include "runtime/Shared/File/QvFile.h"

namespace {

constexpr QvChar kQuote = u'"';
constexpr QvChar kPathSeparator = u':';

// Collects the ids of the processes of one image name, this process left out.
class ImageNameCollector : public QvProcessVisitor
{
public:
    ImageNameCollector(const QvString& imageName, uint32 currentProcessId, std::vector<uint32>& processIds)
        : _imageName(imageName), _currentProcessId(currentProcessId), _processIds(processIds)
    {
    }

    QvResult visit(const QvString& imageName, const QvString& /*imagePath*/, uint32 processId) override
    {
        // Only eEqualTo counts as a match; any other status, an error included, is treated as no
        // match. Because visit always answers eNoError, the enumeration never stops early.
        if (processId != _currentProcessId && imageName.compareNoCase(_imageName).getCode() == QvStatus::eEqualTo) {
            _processIds.push_back(processId);
        }
        return QvResult(QvError::eNoError);
    }

private:
    // A reference: the collector must not outlive the name it was given, which holds because it
    // lives only inside findProcesses.
    const QvString& _imageName;
    const uint32 _currentProcessId;
    // Appends to the caller's vector; entries already there are kept.
    std::vector<uint32>& _processIds;
};

// The folders of a PATH value, in order; empty items are kept (and skipped
// by the search).
std::vector<QvString> splitPath(const QvString& value)
{
    std::vector<QvString> folders;
    const QvChar* text = value.getText();
    const uint32 length = value.getLength();
    uint32 start = 0;
    // The loop runs up to i == length so the text after the last separator also becomes a folder.
    // Example: "/bin::/usr/bin" gives "/bin", "" and "/usr/bin"; an empty value gives one empty
    // folder.
    for (uint32 i = 0; i <= length; ++i) {
        if (i == length || text[i] == kPathSeparator) {
            folders.push_back(value.substr(static_cast<int32>(start), static_cast<int32>(i - start)));
            start = i + 1;
        }
    }
    return folders;
}

} // namespace

QvResult QvProcessManagerImpl::runCommandLine(const QvString& commandLine)
{
    // A null process pointer means the launched process object is not kept.
    const QvResult launched = launchCommandLine(nullptr, commandLine);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvProcessManagerImpl::run(const QvString& program, const TextList& arguments, const TextList* environment,
                                   const QvStartupInfo* startupInfo)
{
    const QvResult launched = launch(nullptr, program, arguments, environment, startupInfo, false);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvProcessManagerImpl::launchCommandLine(ProcessPointer* process, const QvString& commandLine)
{
    QvString program;
    TextList arguments;
    const QvResult parsed = _parseCommandLineForLaunch(commandLine, program, arguments);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    const QvResult launched = launch(process, program, arguments, nullptr, nullptr, false);
    if (launched.failed()) return QvResult::errorReturned(launched, QV_LOCATION);
    return launched;
}

QvResult QvProcessManagerImpl::findProcesses(const QvString& imageName, bool sameSession,
                                             std::vector<uint32>& processIds)
{
    // Success is judged by growth, not by size, because the caller may pass a vector that already
    // holds ids.
    const size_t before = processIds.size();
    ImageNameCollector collector(imageName, getCurrentProcessId(), processIds);
    // Processes that could not be read are not the ones sought: the finder's
    // own result is of no interest here.
    QvProcessFinder(*this).enumerate(collector, sameSession);
    if (processIds.size() == before) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvProcessManagerImpl::findProcess(const QvString& imageName, bool sameSession, uint32& processId)
{
    std::vector<uint32> found;
    const QvResult searched = findProcesses(imageName, sameSession, found);
    if (searched.failed()) return QvResult::errorReturned(searched, QV_LOCATION);
    // found holds at least one id here, because findProcesses answers eNotFound when it added
    // none, so front() is valid.
    if (found.size() > 1) return QvResult::errorReturned(QvError::eTooMany, QV_LOCATION);
    processId = found.front();
    return QvResult(QvError::eNoError);
}

QvResult QvProcessManagerImpl::buildCommandLine(const QvString& program, const TextList& arguments, QvString& text)
{
    QvString joined;
    // Arguments are joined with single blanks and are not quoted. Example: "-a" and "b c" give "-a
    // b c".
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            const QvResult appended = joined.append(u" ");
            if (appended.failed()) return QvResult::errorReturned(appended, QV_LOCATION);
        }
        const QvResult appended = joined.append(arguments[i]);
        if (appended.failed()) return QvResult::errorReturned(appended, QV_LOCATION);
    }
    const QvResult built = buildCommandLine(program, joined, text);
    if (built.failed()) return QvResult::errorReturned(built, QV_LOCATION);
    return built;
}

QvResult QvProcessManagerImpl::buildCommandLine(const QvString& program, const QvString& arguments, QvString& text)
{
    bool needsQuotes = false;
    const QvChar* characters = program.getText();
    for (uint32 i = 0; i < program.getLength(); ++i) {
        // Any character below 33, meaning a blank (32) or a control character, makes the program
        // quoted. Example: "/opt/my app" with "-v" gives "\"/opt/my app\" -v".
        if (characters[i] < 33) {
            needsQuotes = true;
            break;
        }
    }
    // With an empty arguments text the result ends in a blank, as in "ls ".
    const QvResult formatted =
        text.format(needsQuotes ? u"\"%s\" %s" : u"%s %s", program.getText(), arguments.getText());
    if (formatted.failed()) return QvResult::errorReturned(formatted, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvProcessManagerImpl::findInPath(const QvString& fileName, QvString& fullPath, bool searchPath,
                                          bool searchCurrentFolder)
{
    std::vector<QvString> folders;
    if (searchPath) {
        std::shared_ptr<QvProcessEnvironment> environment;
        const QvResult read = getCurrentEnvironment(environment);
        if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
        QvString value;
        // PATH is tried first, then Path; only the failure of the second lookup is answered.
        if (environment->getValue(u"PATH", value).failed()) {
            const QvResult found = environment->getValue(u"Path", value);
            if (found.failed()) return QvResult::errorReturned(found, QV_LOCATION);
        }
        folders = splitPath(value);
    }
    if (searchCurrentFolder) {
        QvString current;
        const QvResult read = QvDirectory::getCurrentDirectory(current);
        if (read.failed()) return QvResult::errorReturned(read, QV_LOCATION);
        folders.push_back(current);
    }
    // Folders are searched in list order, PATH entries before the current folder, and the first
    // existing candidate wins. Empty items are skipped, so an empty PATH item never stands for the
    // current folder.
    for (QvString& folder : folders) {
        if (folder.isEmpty() == QvStatus::eYes) continue;
        // The loop variable is a reference, so the folder in the list gets the trailing slash.
        if (folder.endsWith(u"/") != QvStatus::eYes) folder += u"/";
        const QvString candidate = folder + fileName;
        // Only eYes counts; an error from exists is treated the same as a missing file.
        if (QvFile::exists(candidate).getCode() == QvStatus::eYes) {
            fullPath = candidate;
            return QvResult(QvError::eNoError);
        }
    }
    // Also reached when both flags are false, because the folder list is then empty.
    return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
}

QvResult QvProcessManagerImpl::getCurrentProcessThreadCount(uint32& count)
{
    const QvResult counted = getThreadCount(getCurrentProcessId(), count);
    if (counted.failed()) return QvResult::errorReturned(counted, QV_LOCATION);
    return counted;
}

QvResult QvProcessManagerImpl::parseCommandLine(const QvString& commandLine, QvString& program, TextList& arguments)
{
    TextList tokens;
    const QvChar* text = commandLine.getText();
    const uint32 length = commandLine.getLength();
    uint32 position = 0;
    // Example: "\"/opt/a b/x\" -f \"y z\"" gives the tokens "\"/opt/a b/x\"", "-f" and "\"y z\"",
    // and the program becomes "/opt/a b/x".
    while (position < length) {
        while (position < length && text[position] <= 32) ++position;
        if (position == length) break;
        const uint32 start = position;
        bool quoted = false;
        // Inside quotes every character, blanks included, extends the token. An unbalanced quote
        // runs the token to the end of the text, and a quote in mid-token such as a"b c"d also
        // toggles, giving one token.
        while (position < length && (quoted || text[position] > 32)) {
            if (text[position] == kQuote) quoted = !quoted;
            ++position;
        }
        tokens.push_back(commandLine.substr(static_cast<int32>(start), static_cast<int32>(position - start)));
    }
    // Only an empty or all-blank text gets here with no tokens, and the outputs are then left
    // untouched.
    if (tokens.empty()) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    program = stripEndQuotes(tokens.front());
    // assign replaces anything the caller's list held before.
    arguments.assign(tokens.begin() + 1, tokens.end());
    return QvResult(QvError::eNoError);
}

QvString QvProcessManagerImpl::stripEndQuotes(const QvString& text)
{
    QvString stripped(text);
    // The double quote is the only character given to trim.
    stripped.trim(u"\"");
    return stripped;
}

QvResult QvProcessManagerImpl::_parseCommandLineForLaunch(const QvString& commandLine, QvString& program,
                                                          TextList& arguments)
{
    TextList tokens;
    // tokens receives the raw arguments, while program is already stripped by parseCommandLine.
    const QvResult parsed = parseCommandLine(commandLine, program, tokens);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    arguments.clear();
    // Example: the token "\"y z\"" becomes y z, which reaches the child as one argv entry.
    for (const QvString& token : tokens) arguments.push_back(stripEndQuotes(token));
    return QvResult(QvError::eNoError);
}
