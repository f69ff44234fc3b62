#pragma once
// One open log file, UTF-8 with a byte-order mark: a new file starts with the
// bytes EF BB BF, every line feed is written as CR LF, and every write goes
// straight to disk (write-through). Files are opened without following a
// symbolic link as the last part of the path, and new files are created
// exclusively. Writing and cutting back are serialised by the writer's mutex;
// open and close belong to the one thread that writes.

#include <mutex>

#include "runtime/Shared/Debugging/QvLogWriter.h"
#include "runtime/Shared/File/QvFile.h"

class QvString;

class CLogFileWriter : public QvLogWriter
{
public:
    // A line keeps at most this many UTF-8 bytes (whole characters only).
    static constexpr uint32 kMaxLineBytes = 2047;

    CLogFileWriter() = default;
    ~CLogFileWriter() override = default;
    CLogFileWriter(const CLogFileWriter&) = delete;
    CLogFileWriter& operator=(const CLogFileWriter&) = delete;

    // reopen: the file must exist and writing goes on at its end. Otherwise the
    // file is created (it must not exist) and the byte-order mark written. False
    // for an empty path, a failed open or a failed mark write (the file is then
    // closed); an open writer is closed first.
    bool open(const QvString& path, bool reopen);
    void close();
    // The file's size; 0 when closed, -1 when it cannot be read.
    int64 getSize();
    // Writes the text's UTF-8 form (its first kMaxLineBytes bytes, a character
    // that does not fit dropped whole with the rest) with every line feed as CR
    // LF, and with endLine a further CR LF. False when closed, for an empty text
    // or when the write fails.
    bool writeText(const QvChar* text, bool endLine);
    // writeText with the line end.
    virtual bool writeLine(const QvChar* text);
    // Cuts the file back to its first size bytes, moved back to the first byte
    // of a character the cut would split; writing goes on at the new end. False
    // when closed or when a step fails.
    bool truncate(int64 size);

    // The runtime's header line (QvDebug::writeLogFileHeader) as one line.
    void write(const QvChar* text) override;

private:
    std::mutex _mutex;
    QvFile _file;
};
