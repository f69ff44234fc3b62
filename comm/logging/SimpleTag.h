#pragma once
// A log tag holding its text. Tags are owned by value by the object that logs
// through them (or are process-wide, see StaticTags.h); the text never changes
// after construction, so any thread may read it.

#include "comm/logging/ILogPrefix.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::logging {

class SimpleTag : public ILogPrefix
{
public:
    SimpleTag() = default;
    explicit SimpleTag(const QvChar* text) : _text(text) {}
    explicit SimpleTag(const QvString& text) : _text(text) {}

    const QvChar* text() const override { return _text.getText(); }
    const QvString& textString() const { return _text; }
    virtual const QvChar* prefixText() const { return _text.getText(); }

protected:
    QvString _text;
};

// The tag of the classes that log through one process-wide tag.
class LogTag : public SimpleTag
{
public:
    using SimpleTag::SimpleTag;
};

} // namespace comm::logging
