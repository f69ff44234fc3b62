#pragma once
// A view over one header list that reads and changes it. Names compare without regard
// to case; values are kept and written exactly as stored. Owns nothing: the list must
// outlive the interpreter.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JHttp/JHttpHeaderList.h"

class QvMemWriter;

namespace sockets::jhttp {

class JHttpHeaderInterpreter
{
public:
    explicit JHttpHeaderInterpreter(JHttpHeaderList& headers) : _headers(headers) {}

    // The value of the first header with that name; false and an empty value when none.
    bool get(const QvString& name, QvString& value) const;
    // The values of every header with that name, in list order; true when at least one.
    bool getAll(const QvString& name, std::vector<QvString>& values) const;
    // The first header of that name takes the value and later ones are removed;
    // without one the pair is appended.
    void set(const QvString& name, const QvString& value);
    // Appends the pair whether or not the name exists.
    void add(const QvString& name, const QvString& value);
    // Removes every header with that name.
    void remove(const QvString& name);
    // The first "Content-Length" as a decimal number. eNotFound (2008) without one (the
    // out value untouched); the parse failure for a value that is not a number;
    // eBadFormat (2017) for a negative value.
    QvResult getContentLength(int32& length) const;
    // Every header as "name: value\r\n" in UTF-8; the first write failure.
    QvResult write(QvMemWriter& writer) const;

    static bool namesMatch(const QvString& left, const QvString& right);

private:
    JHttpHeaderList& _headers;
};

} // namespace sockets::jhttp
