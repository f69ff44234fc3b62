#pragma once
// What the value classes of arrays and sets know about their element type: its
// element type number (struct 0, int 1, long 2, boolean 3, double 4, string 5,
// base64 6, qvresult 7; the array of an element type has that kind index, the set
// 8 more) and the type names of its array and set classes, spelled as the system's
// type information spells them.

#include "runtime/Shared/Code/QvTypes.h"

class QvArchiveContainer;
class QvArchiveMemBlock;
class QvArchiveResult;
class QvArchiveString;

template <typename Element>
struct QvSequenceElementTraits;

template <>
struct QvSequenceElementTraits<QvArchiveContainer>
{
    static constexpr int32 kTypeNumber = 0;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<class QvArchiveContainer>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<class QvArchiveContainer>";
};
template <>
struct QvSequenceElementTraits<int32>
{
    static constexpr int32 kTypeNumber = 1;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<int>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<int>";
};
template <>
struct QvSequenceElementTraits<int64>
{
    static constexpr int32 kTypeNumber = 2;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<__int64>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<__int64>";
};
template <>
struct QvSequenceElementTraits<bool>
{
    static constexpr int32 kTypeNumber = 3;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<bool>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<bool>";
};
template <>
struct QvSequenceElementTraits<double>
{
    static constexpr int32 kTypeNumber = 4;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<double>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<double>";
};
template <>
struct QvSequenceElementTraits<QvArchiveString>
{
    static constexpr int32 kTypeNumber = 5;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<class QvArchiveString>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<class QvArchiveString>";
};
template <>
struct QvSequenceElementTraits<QvArchiveMemBlock>
{
    static constexpr int32 kTypeNumber = 6;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<class QvArchiveMemBlock>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<class QvArchiveMemBlock>";
};
template <>
struct QvSequenceElementTraits<QvArchiveResult>
{
    static constexpr int32 kTypeNumber = 7;
    static constexpr const char* kArrayTypeName = "class container::value::CArray<class QvArchiveResult>";
    static constexpr const char* kSetTypeName = "class container::value::CSet<class QvArchiveResult>";
};
