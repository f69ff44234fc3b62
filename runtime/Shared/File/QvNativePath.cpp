/*
 * Converts paths between UTF-16 runtime text and UTF-8 bytes. Each direction measures the result
 * length, converts into a buffer one unit longer, and trims to the count written.
 */
#include "runtime/Shared/File/QvNativePath.h"

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace QvNativePath {

std::string toNative(const QvString& path)
{
    const uint32 length = path.getLength();
    if (length == 0) return {};
    const int32 size = QvTextConversion::utf8LengthOfUTF16Bounded(path.getText(), static_cast<int32>(length), false);
    // One byte more than measured is allocated, and the resize below keeps only the bytes actually
    // written.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    const int32 written = QvTextConversion::utf16ToUTF8Bounded(
        bytes.data(), static_cast<int32>(bytes.size()), path.getText(), static_cast<int32>(length), false);
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

QvString fromNative(const std::string& path)
{
    QvString text;
    if (path.empty()) return text;
    const int32 limit = static_cast<int32>(path.size());
    const int32 units = QvTextConversion::utf16LengthOfUTF8(path.c_str(), limit, false);
    QvChar* buffer = text.getWritableBuffer(static_cast<uint32>(units) + 1);
    // If the buffer could not grow to the needed size, the text is returned empty rather than
    // being written into.
    if (text.getCapacity() < static_cast<uint32>(units) + 1) return text;  // no memory: logged by the string
    const int32 written = QvTextConversion::utf8ToUTF16Bounded(buffer, units + 1, path.c_str(), limit, false);
    buffer[written] = 0;
    text.setLength(written);
    return text;
}

} // namespace QvNativePath
