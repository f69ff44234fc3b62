#pragma once
// Copy and order of the payloads that values hold, one overload per payload type, so
// that holders and sequences share one rule per type:
// - qvCopyPayload copies the source's contents into the target, in the target's
//   allocator, and answers eNoError or eNoMemory (the target is then unspecified
//   but valid);
// - qvComparePayload answers -1, 0 or 1.

#include "runtime/Shared/Code/QvTypes.h"

class QvArchiveContainer;
class QvArchiveMemBlock;
class QvArchiveResult;
class QvArchiveString;
class QvContainer;
class QvMemBlock;
class QvResult;
class QvString;

int32 qvCopyPayload(int32& target, int32 source);
int32 qvCopyPayload(int64& target, int64 source);
int32 qvCopyPayload(bool& target, bool source);
int32 qvCopyPayload(double& target, double source);
// Text and secure flag.
int32 qvCopyPayload(QvArchiveString& target, const QvString& source);
// Code, level and message.
int32 qvCopyPayload(QvArchiveResult& target, const QvResult& source);
// Bytes and secure flag.
int32 qvCopyPayload(QvArchiveMemBlock& target, const QvMemBlock& source);
int32 qvCopyPayload(QvArchiveContainer& target, const QvContainer& source);

// Signed numeric order; false before true.
int32 qvComparePayload(int32 left, int32 right);
int32 qvComparePayload(int64 left, int64 right);
int32 qvComparePayload(bool left, bool right);
// 0 when equal, -1 when smaller, 1 otherwise (so a NaN on either side gives 1).
int32 qvComparePayload(double left, double right);
// UTF-16 code-unit order, as member names.
int32 qvComparePayload(const QvArchiveString& left, const QvArchiveString& right);
// By code only: message and level do not count.
int32 qvComparePayload(const QvArchiveResult& left, const QvArchiveResult& right);
// The shorter block first, blocks of one size by their bytes as unsigned values.
int32 qvComparePayload(const QvArchiveMemBlock& left, const QvArchiveMemBlock& right);
// QvContainer::compare.
int32 qvComparePayload(const QvArchiveContainer& left, const QvArchiveContainer& right);
