/*
 * Writes and reads the stored-credentials byte form. append writes a record's six texts in a fixed
 * order and puts kUnboundField in place of an empty binding. read walks the bytes field by field
 * in the same order and maps kUnboundField back to an empty binding.
 */
#include "sockets/JInet/Auth/JCredentialsBlob.h"

#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace sockets::jinet {
namespace {

constexpr int kFieldsPerRecord = 6;

QvResult appendField(QvMemStore& blob, const QvString& text)
{
    uint32 needed = 0;
    // A null buffer only measures the UTF-8 byte count; an empty text skips this and takes just
    // its terminator.
    if (text.getLength() != 0) text.toUTF8(nullptr, 0, &needed, false);
    const uint32 start = blob.getSize();
    // The store grows by one byte beyond the text for the terminating zero; for example, "Basic"
    // grows it by 6.
    if (blob.growForOverwrite(start + needed + 1) != QvError::eNoError) {
        return QvResult::makeError(QvError::eNoMemory, u"Credentials record does not fit", QV_LOCATION);
    }
    uint8* const field = blob.getData() + start;
    uint32 written = 0;
    if (needed != 0) {
        const QvResult converted = text.toUTF8(reinterpret_cast<char*>(field), needed, &written, false);
        if (converted.failed()) return QvResult::errorReturned(converted, QV_LOCATION);
    }
    field[written] = 0;
    // A conversion shorter than measured leaves no stray bytes behind.
    if (written != needed && blob.resize(start + written + 1) != QvError::eNoError) {
        return QvResult::makeError(QvError::eNoMemory, u"Credentials record does not fit", QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

// The zero-terminated UTF-8 text at position; false when no byte is left. A text
// running to the end of the bytes ends there.
bool readField(const uint8* bytes, uint32 size, uint32& position, QvString& text)
{
    if (position >= size) return false;
    const uint8* const start = bytes + position;
    // The search is bounded by the remaining bytes, so a field with no terminator stops at size.
    const void* const zero = std::memchr(start, 0, size - position);
    const uint32 length = zero != nullptr ? static_cast<uint32>(static_cast<const uint8*>(zero) - start)
                                          : size - position;
    text.assignUTF8(reinterpret_cast<const char*>(start), static_cast<int32>(length));
    // This steps past the terminator. When none was found it lands at size + 1, and the next call
    // returns false.
    position += length + 1;
    return true;
}

} // namespace

JCredentialsRecord::JCredentialsRecord()
{
    user.setSecure(true);
    password.setSecure(true);
    domain.setSecure(true);
}

QvResult JCredentialsBlob::append(QvMemStore& blob, const JCredentialsRecord& record)
{
    const QvString unbound(kUnboundField);
    const QvString* const fields[kFieldsPerRecord] = {
        &record.key.scheme, &record.key.second, &record.user, &record.password, &record.domain,
        record.boundTarget.getLength() != 0 ? &record.boundTarget : &unbound,
    };
    for (const QvString* field : fields) {
        const QvResult appended = appendField(blob, *field);
        if (appended.failed()) return appended;
    }
    return QvResult(QvError::eNoError);
}

std::vector<JCredentialsRecord> JCredentialsBlob::read(const uint8* bytes, uint32 size)
{
    std::vector<JCredentialsRecord> records;
    if (bytes == nullptr) return records;
    uint32 position = 0;
    for (;;) {
        JCredentialsRecord record;
        QvString binding;
        QvString* const fields[kFieldsPerRecord] = {
            &record.key.scheme, &record.key.second, &record.user, &record.password, &record.domain, &binding,
        };
        for (QvString* field : fields) {
            // A record whose fields run out before the sixth is dropped, so only whole records are
            // returned.
            if (!readField(bytes, size, position, *field)) return records;
            // An empty first field ends reading at once and drops the rest of that record; an
            // empty text in any other field is kept.
            if (field == &record.key.scheme && field->getLength() == 0) return records;
        }
        // Only the exact text kUnboundField maps back to unbound; any other binding becomes the
        // record's target.
        if (binding != QvString(kUnboundField)) record.boundTarget = binding;
        records.push_back(std::move(record));
    }
}

} // namespace sockets::jinet
