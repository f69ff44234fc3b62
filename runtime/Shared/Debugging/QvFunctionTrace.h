#pragma once
// A scope tracer: logs ">>> <text>" at level 0 when made and "<<< <text>" when
// the scope ends normally; a scope left by an exception logs no exit line.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvFunctionTrace
{
public:
    // The text is formatted printf-style, at most 1023 characters.
    explicit QvFunctionTrace(const QvChar* format, ...);
    ~QvFunctionTrace();
    QvFunctionTrace(const QvFunctionTrace&) = delete;
    QvFunctionTrace& operator=(const QvFunctionTrace&) = delete;

private:
    std::unique_ptr<QvChar[]> _text;
    int _uncaughtExceptions;
};
