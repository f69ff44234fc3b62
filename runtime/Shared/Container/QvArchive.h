#pragma once
// The visitor through which a property container and every value in it are written
// out or read in. A value's accept() calls visit() with its payload; an archive's
// visit() goes to the read or the write operation of that payload, depending on
// whether it reads. The outcome of every operation is the archive's result.
//
// Positions, in declaration order of each group: 0-7 the sets of containers, byte
// blocks, results, strings, doubles, int64, bool and int32; 8-15 the arrays of the
// same element types; 16 a container's member map; 17 a nested container; 18 a byte
// block; 19 a result; 20 a string; 21 a double; 22 an int64; 23 a bool; 24 an int32.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvArchiveSequence.h"
#include "runtime/Shared/Container/QvMemberMap.h"

class QvArchiveContainer;
class QvArchiveMemBlock;
class QvArchiveResult;
class QvArchiveString;

class QvArchive
{
public:
    QvArchive() = default;
    QvArchive(const QvArchive&) = delete;
    QvArchive& operator=(const QvArchive&) = delete;
    virtual ~QvArchive() = default;

    virtual void write(QvArchiveSet<QvArchiveContainer>& value) = 0;
    virtual void write(QvArchiveSet<QvArchiveMemBlock>& value) = 0;
    virtual void write(QvArchiveSet<QvArchiveResult>& value) = 0;
    virtual void write(QvArchiveSet<QvArchiveString>& value) = 0;
    virtual void write(QvArchiveSet<double>& value) = 0;
    virtual void write(QvArchiveSet<int64>& value) = 0;
    virtual void write(QvArchiveSet<bool>& value) = 0;
    virtual void write(QvArchiveSet<int32>& value) = 0;
    virtual void write(QvArchiveArray<QvArchiveContainer>& value) = 0;
    virtual void write(QvArchiveArray<QvArchiveMemBlock>& value) = 0;
    virtual void write(QvArchiveArray<QvArchiveResult>& value) = 0;
    virtual void write(QvArchiveArray<QvArchiveString>& value) = 0;
    virtual void write(QvArchiveArray<double>& value) = 0;
    virtual void write(QvArchiveArray<int64>& value) = 0;
    virtual void write(QvArchiveArray<bool>& value) = 0;
    virtual void write(QvArchiveArray<int32>& value) = 0;
    virtual void write(QvMemberMap& value) = 0;
    virtual void write(QvArchiveContainer& value) = 0;
    virtual void write(QvArchiveMemBlock& value) = 0;
    virtual void write(QvArchiveResult& value) = 0;
    virtual void write(QvArchiveString& value) = 0;
    virtual void write(double& value) = 0;
    virtual void write(int64& value) = 0;
    virtual void write(bool& value) = 0;
    virtual void write(int32& value) = 0;

    virtual void read(QvArchiveSet<QvArchiveContainer>& value) = 0;
    virtual void read(QvArchiveSet<QvArchiveMemBlock>& value) = 0;
    virtual void read(QvArchiveSet<QvArchiveResult>& value) = 0;
    virtual void read(QvArchiveSet<QvArchiveString>& value) = 0;
    virtual void read(QvArchiveSet<double>& value) = 0;
    virtual void read(QvArchiveSet<int64>& value) = 0;
    virtual void read(QvArchiveSet<bool>& value) = 0;
    virtual void read(QvArchiveSet<int32>& value) = 0;
    virtual void read(QvArchiveArray<QvArchiveContainer>& value) = 0;
    virtual void read(QvArchiveArray<QvArchiveMemBlock>& value) = 0;
    virtual void read(QvArchiveArray<QvArchiveResult>& value) = 0;
    virtual void read(QvArchiveArray<QvArchiveString>& value) = 0;
    virtual void read(QvArchiveArray<double>& value) = 0;
    virtual void read(QvArchiveArray<int64>& value) = 0;
    virtual void read(QvArchiveArray<bool>& value) = 0;
    virtual void read(QvArchiveArray<int32>& value) = 0;
    virtual void read(QvMemberMap& value) = 0;
    virtual void read(QvArchiveContainer& value) = 0;
    virtual void read(QvArchiveMemBlock& value) = 0;
    virtual void read(QvArchiveResult& value) = 0;
    virtual void read(QvArchiveString& value) = 0;
    virtual void read(double& value) = 0;
    virtual void read(int64& value) = 0;
    virtual void read(bool& value) = 0;
    virtual void read(int32& value) = 0;

    virtual void visit(QvArchiveSet<QvArchiveContainer>& value) = 0;
    virtual void visit(QvArchiveSet<QvArchiveMemBlock>& value) = 0;
    virtual void visit(QvArchiveSet<QvArchiveResult>& value) = 0;
    virtual void visit(QvArchiveSet<QvArchiveString>& value) = 0;
    virtual void visit(QvArchiveSet<double>& value) = 0;
    virtual void visit(QvArchiveSet<int64>& value) = 0;
    virtual void visit(QvArchiveSet<bool>& value) = 0;
    virtual void visit(QvArchiveSet<int32>& value) = 0;
    virtual void visit(QvArchiveArray<QvArchiveContainer>& value) = 0;
    virtual void visit(QvArchiveArray<QvArchiveMemBlock>& value) = 0;
    virtual void visit(QvArchiveArray<QvArchiveResult>& value) = 0;
    virtual void visit(QvArchiveArray<QvArchiveString>& value) = 0;
    virtual void visit(QvArchiveArray<double>& value) = 0;
    virtual void visit(QvArchiveArray<int64>& value) = 0;
    virtual void visit(QvArchiveArray<bool>& value) = 0;
    virtual void visit(QvArchiveArray<int32>& value) = 0;
    virtual void visit(QvMemberMap& value) = 0;
    virtual void visit(QvArchiveContainer& value) = 0;
    virtual void visit(QvArchiveMemBlock& value) = 0;
    virtual void visit(QvArchiveResult& value) = 0;
    virtual void visit(QvArchiveString& value) = 0;
    virtual void visit(double& value) = 0;
    virtual void visit(int64& value) = 0;
    virtual void visit(bool& value) = 0;
    virtual void visit(int32& value) = 0;

    // True while the archive reads.
    virtual bool isReading() const = 0;
    virtual void setResult(const QvResult& result) = 0;
    virtual const QvResult& getResult() const = 0;
};
