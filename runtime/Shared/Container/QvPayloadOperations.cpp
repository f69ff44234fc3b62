/*
 * Implements the per-type copy and order rules declared in the header. Number and boolean copies
 * only assign and always answer eNoError. Object copies answer eNoMemory when the target's own
 * assign, setData or copyFrom reports failure. Every comparison folds its outcome into -1, 0 or 1:
 * integers, booleans, strings and result codes go through orderOf, while doubles and byte blocks
 * follow rules of their own.
 */
#include "runtime/Shared/Container/QvPayloadOperations.h"

#include <cstring>
#include <string_view>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Container/QvArchiveContainer.h"
#include "runtime/Shared/Container/QvArchiveMemBlock.h"
#include "runtime/Shared/Container/QvArchiveResult.h"
#include "runtime/Shared/Container/QvArchiveString.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemBlock.h"

namespace {

// Needs only operator<, so any type with a strict order works. For example, orderOf(3, 7) answers
// -1 because 3 < 7, and two equal values answer 0 because neither is smaller.
template <typename T>
int32 orderOf(const T& left, const T& right)
{
    return left < right ? -1 : right < left ? 1 : 0;
}

} // namespace

int32 qvCopyPayload(int32& target, int32 source)
{
    target = source;
    return QvError::eNoError;
}

int32 qvCopyPayload(int64& target, int64 source)
{
    target = source;
    return QvError::eNoError;
}

int32 qvCopyPayload(bool& target, bool source)
{
    target = source;
    return QvError::eNoError;
}

int32 qvCopyPayload(double& target, double source)
{
    target = source;
    return QvError::eNoError;
}

int32 qvCopyPayload(QvArchiveString& target, const QvString& source)
{
    return target.assign(source).succeeded() ? QvError::eNoError : QvError::eNoMemory;
}

int32 qvCopyPayload(QvArchiveResult& target, const QvResult& source)
{
    static_cast<QvResult&>(target) = source;
    // A message whose memory was refused is dropped silently by QvResult.
    const bool messageLost = source.getMessage()[0] != 0 && target.getMessage()[0] == 0;
    // Only a message present in the source and missing after the copy counts as a failure, so a
    // source with an empty message never yields eNoMemory.
    return messageLost ? QvError::eNoMemory : QvError::eNoError;
}

int32 qvCopyPayload(QvArchiveMemBlock& target, const QvMemBlock& source)
{
    if (target.setData(source.getData(), source.getSize()).failed()) return QvError::eNoMemory;
    // Reached only after the bytes were stored, so a failed copy leaves the target's secure flag
    // as it was.
    target.setSecure(source.isSecure());
    return QvError::eNoError;
}

int32 qvCopyPayload(QvArchiveContainer& target, const QvContainer& source)
{
    return target.copyFrom(source).succeeded() ? QvError::eNoError : QvError::eNoMemory;
}

int32 qvComparePayload(int32 left, int32 right)
{
    return orderOf(left, right);
}

int32 qvComparePayload(int64 left, int64 right)
{
    return orderOf(left, right);
}

int32 qvComparePayload(bool left, bool right)
{
    return orderOf(left, right);
}

int32 qvComparePayload(double left, double right)
{
    // Equal values, including 0.0 against -0.0, answer 0 before the order test.
    if (left == right) return 0;
    return left < right ? -1 : 1;
}

int32 qvComparePayload(const QvArchiveString& left, const QvArchiveString& right)
{
    const std::u16string_view leftText(left.getText(), left.getLength());
    const std::u16string_view rightText(right.getText(), right.getLength());
    // Code units compare as unsigned char16_t values, so "ab" against "abc" answers -1 because a
    // leading part sorts first.
    return orderOf(leftText, rightText);
}

int32 qvComparePayload(const QvArchiveResult& left, const QvArchiveResult& right)
{
    return orderOf(left.getCode(), right.getCode());
}

int32 qvComparePayload(const QvArchiveMemBlock& left, const QvArchiveMemBlock& right)
{
    // Size decides first: a 2-byte block sorts before any 3-byte block, whatever its bytes.
    if (left.getSize() != right.getSize()) return left.getSize() < right.getSize() ? -1 : 1;
    // Two empty blocks are equal without memcmp touching their data pointers.
    if (left.getSize() == 0) return 0;
    const int order = std::memcmp(left.getData(), right.getData(), left.getSize());
    // Only the sign of memcmp's answer is kept, since its magnitude is not fixed.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int32 qvComparePayload(const QvArchiveContainer& left, const QvArchiveContainer& right)
{
    return left.compare(right);
}
