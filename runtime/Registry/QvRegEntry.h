#pragma once
// One key of the registry (a root, a key path with "/" between names, and a
// registry view) with typed access to its values and sub-keys. Every registry
// user of the system programs against this interface; QvClearEntry stores the
// values in the clear, the protected entries derive from it.
//
// Operations answer a QvResult and never throw. Readers store the caller's
// default in the out argument whenever they fail, so a caller can read a
// default without checking. The existence tests answer QvStatus::eYes or eNo.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvMemBlock;
class QvRegMultiString;
class QvRegValueChanges;

class QvRegEntry
{
public:
    // Value types of getValueType.
    static constexpr int32 kTypeUnknown = 0;
    static constexpr int32 kTypeString = 1;
    static constexpr int32 kTypeMultiString = 2;
    static constexpr int32 kTypeInteger = 3;
    static constexpr int32 kTypeBinary = 4;

    QvRegEntry() = default;
    virtual ~QvRegEntry() = default;
    QvRegEntry(const QvRegEntry&) = delete;
    QvRegEntry& operator=(const QvRegEntry&) = delete;

    virtual QvResult valueExists(const QvString& name) = 0;
    // The name may hold "/" between names.
    virtual QvResult subKeyExists(const QvString& name) = 0;
    // Deletes this entry's key with everything below it; a missing key is no error.
    virtual QvResult deleteKey() = 0;
    // A new entry for the named sub-key (owned by the caller); nothing is opened.
    virtual std::unique_ptr<QvRegEntry> getSubEntry(const QvString& name) = 0;
    virtual QvResult getValueType(const QvString& name, int32& type) = 0;
    virtual QvResult getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue) = 0;
    virtual QvResult getInt64(const QvString& name, int64& value, int64 defaultValue) = 0;
    virtual QvResult getInt32(const QvString& name, int32& value, int32 defaultValue) = 0;
    virtual QvResult getMultiString(const QvString& name, QvRegMultiString& value,
                                    const QvRegMultiString& defaultValue) = 0;
    virtual QvResult getString(const QvString& name, QvString& value, const QvChar* defaultValue) = 0;
    virtual QvResult setBinary(const QvString& name, const QvMemBlock& value) = 0;
    virtual QvResult setInt64(const QvString& name, int64 value) = 0;
    virtual QvResult setInt32(const QvString& name, int32 value) = 0;
    virtual QvResult setMultiString(const QvString& name, const QvRegMultiString& value) = 0;
    virtual QvResult setString(const QvString& name, const QvChar* value) = 0;
    // A missing value (or key) is no error.
    virtual QvResult deleteValue(const QvString& name) = 0;
    // The names in enumeration order; on failure the names found so far.
    virtual QvResult getSubKeyNames(std::vector<QvString>& names) = 0;
    virtual QvResult getValueNames(std::vector<QvString>& names) = 0;

    // Applies all the changes in one write of the key, so that a reader (or a
    // writer killed on the way) never sees some without the others; nothing
    // is changed on a failure. Entries that cannot write the values this way
    // (the protected ones, which transform what they store) answer
    // eNotImplemented and change nothing.
    virtual QvResult changeValues(const QvRegValueChanges& changes);

    QvResult setString(const QvString& name, const QvString& value) { return setString(name, value.getText()); }
};
