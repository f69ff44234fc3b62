#pragma once
// The status value of nearly every operation: a code (QvResultCodes.h), a message that
// collects one line of context per call as a failure travels up, and a log level.
//
// Codes up to 2000 are success (1000-1999 carry an answer such as QvStatus::eYes),
// codes above 2000 are failures. No exceptions cross interfaces: a callee fills a
// QvResult, the caller tests the code and passes a failure up with errorReturned
// (which adds the "Error returned at <location>" line), and whoever finally handles
// the failure logs it. Message lines are separated by "\n\t".
//
// Message problems never change code or level: a message that would pass 65534
// characters is cut or the addition dropped, and when memory for text cannot be had
// the text is lost silently. An empty message shares one static buffer, so creating,
// copying and destroying successful results allocates nothing.

#include <cstdarg>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvCompactString.h"

class QvAllocator;
class QvString;

// The source position handed to the context and logging functions below.
#define QV_LOCATION __FILE__, __LINE__, __func__

class QvResult
{
public:
    // Answers the name text of a code, or null to let the next translator or the
    // range texts answer.
    using CodeNameTranslator = const QvChar* (*)(int32 code);

    // Code 0 (success), level 0, an empty message that will use the allocator
    // (null: the process heap).
    explicit QvResult(QvAllocator* allocator = nullptr);
    explicit QvResult(int32 code);
    // The message is the printf-style wide format filled with the arguments, cut to
    // 65534 characters; a null format leaves it empty.
    QvResult(int32 code, const QvChar* format, ...);
    QvResult(int8 level, int32 code, const QvChar* format, ...);
    // The copy's message uses the given allocator (null: the process heap).
    QvResult(const QvResult& other, QvAllocator* allocator = nullptr);
    // Copies level, code and message text; the message keeps its own allocator.
    QvResult& operator=(const QvResult& other);

    int32 getCode() const { return _code; }
    // Never null.
    const QvChar* getMessage() const { return _message.getText(); }
    int8 getLevel() const { return _level; }
    bool succeeded() const { return qvSucceeded(_code); }
    bool failed() const { return qvFailed(_code); }

    // Replaces the code; message and level stay.
    void setCode(int32 code) { _code = code; }
    // Raises the level; a lower level, 4 and 5 leave it as it is.
    void raiseLevel(int8 level);

    // Adds the formatted text as a new line ("\n\t" first when the message is not
    // empty), as much of it as keeps the message at or below 65533 characters.
    // False only for a null format, which changes nothing.
    bool appendMessage(const QvChar* format, ...);

    // --- Context. "location" is the function name, ", ", the lower-cased base name
    // of the source file, ":" and the line (pass QV_LOCATION).

    // A copy of the result with the line "Error returned at <location>".
    static QvResult errorReturned(const QvResult& result, const char* file, int32 line,
                                  const char* function);
    // A new result with the code and the message "Error returned at <location>".
    static QvResult errorReturned(int32 code, const char* file, int32 line, const char* function);
    // A copy of the result with the line "Error occurred at <location>".
    static QvResult propagateError(const QvResult& result, const char* file, int32 line,
                                   const char* function);
    // The result unchanged when it succeeded, else propagateError of it.
    static QvResult propagateIfFailed(const QvResult& result, const char* file, int32 line,
                                      const char* function);
    // A copy of the result with the line "<text> at <location>".
    static QvResult propagate(const QvResult& result, const QvChar* text, const char* file,
                              int32 line, const char* function);
    // A new result with the code and the message "<text> at <location>".
    static QvResult makeError(int32 code, const QvChar* text, const char* file, int32 line,
                              const char* function);
    // Merges a failed result into the target: a successful target takes the other's
    // code (else the first failure wins), and the line "Appended: (code) "name" at
    // <location>\n\t[<other's message>]" is added. A successful other changes nothing.
    static void appendResult(QvResult& target, const QvResult& other, const char* file,
                             int32 line, const char* function);
    // fromWin32Error for the call text, with the code replaced and the line
    // "Error returned to <location>" appended.
    static QvResult win32CallFailed(int32 win32Error, int32 code, const QvChar* callText,
                                    const char* file, int32 line, const char* function);
    // A successful new code gives a plain result with an empty message; otherwise a
    // copy of the inner result with the new code and the line
    // "Error (<inner code>) "<inner name>" returned at <location>".
    static QvResult translateError(const QvResult& inner, int32 newCode, const char* file,
                                   int32 line, const char* function);
    // A copy of the inner result with the new code and the line
    // "<text>, error (<inner code>) "<inner name>" at <location>", whatever the code.
    static QvResult translateErrorWithText(const QvResult& inner, int32 newCode,
                                           const QvChar* text, const char* file, int32 line,
                                           const char* function);

    // --- Logging through QvDebug::logMessage, without component. Level -1 stands for
    // the result's own level.

    // One record: "<level name> at <location>\n\t(code) "name"[\n\t<message>]".
    static void logResult(int32 level, const QvResult& result, const char* file, int32 line,
                          const char* function);
    // Logs a failed result (codes 1000-1999 are success and never logged); answers it.
    static QvResult logIfFailed(int32 level, const QvResult& result, const char* file,
                                int32 line, const char* function);
    // True for a failed result, which is then logged at level 3.
    static bool checkFailed(const QvResult& result, const char* file, int32 line,
                            const char* function);
    // Log this result at level 0, 1, 2 or 3 with an optional formatted heading.
    void logDebug(const QvChar* format = nullptr, ...) const;
    void logInfo(const QvChar* format = nullptr, ...) const;
    void logWarning(const QvChar* format = nullptr, ...) const;
    void logError(const QvChar* format = nullptr, ...) const;
    // "<text>\n\t(code) "name"[\n\t<message>]" without function name; a null or empty
    // text leaves out the heading and its line break.
    void logWithText(int32 level, const QvChar* text) const;

    // --- Code names.

    // The family name and enumerator ("QvError::eTimeout"), else a translator's
    // answer, else the text of the code's range; lives for the whole run, never null.
    static const QvChar* getCodeName(int32 code);
    // "(<code>) "<name>"".
    static QvString formatCode(int32 code);
    // Translators are asked in order of registration; register before threads start.
    static void addCodeNameTranslator(CodeNameTranslator translator);

    // --- Operating-system errors. Win32 errors, HRESULTs and C run-time error numbers
    // keep their Windows values.

    // Code mapWin32Error, message "Method "<method>" returned Win32 error [<n>]. " and
    // the system text; a negative value is an HRESULT and goes to fromHResult.
    static QvResult fromWin32Error(const QvChar* method, int32 error);
    // Code mapHResult, message "Method "<method>" returned HRESULT [0X...]. " and the
    // system text.
    static QvResult fromHResult(const QvChar* method, int32 hresult);
    // Code mapErrno, message "Method "<method>" returned CRT error [<n>]. " and the
    // run-time's error text.
    static QvResult fromCrtError(const QvChar* method, int32 errorNumber);
    // Puts the system's text for the id (first line only) in front of the message;
    // no text for the id leaves the message unchanged.
    static void formatWin32Message(uint32 messageId, QvResult& result);
    static int32 mapWin32Error(int32 error);
    static int32 mapHResult(int32 hresult);
    static int32 mapErrno(int32 errorNumber);

private:
    void _logWithHeading(int32 level, const QvChar* heading, const QvChar* function) const;
    void _assignFormatted(const QvChar* format, va_list args);

    QvCompactString _message;
    int32 _code = 0;
    int8 _level = 0;
};
