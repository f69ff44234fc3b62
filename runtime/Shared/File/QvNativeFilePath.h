#pragma once
// A path in the bytes the file system names the file with. A path built from a
// runtime text is that text's UTF-8 form; a name found in a folder keeps its
// bytes as they are, so that a name that is not valid UTF-8 still opens its own
// file. Its text is for people (logs, zip entry names): bad bytes read as U+FFFD
// there, and the text converted back would name another file.

#include <compare>
#include <string>

class QvString;

class QvNativeFilePath
{
public:
    QvNativeFilePath() = default;
    explicit QvNativeFilePath(const QvString& path);
    static QvNativeFilePath fromBytes(std::string bytes);

    const std::string& bytes() const { return _bytes; }
    bool isEmpty() const { return _bytes.empty(); }
    QvString text() const;
    // This path as a folder, a "/" unless it ends with one, and the name's bytes.
    QvNativeFilePath joined(const std::string& name) const;

    friend bool operator==(const QvNativeFilePath&, const QvNativeFilePath&) = default;
    friend std::strong_ordering operator<=>(const QvNativeFilePath&, const QvNativeFilePath&) = default;

private:
    std::string _bytes;
};
