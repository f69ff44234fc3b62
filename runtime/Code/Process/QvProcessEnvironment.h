#pragma once
// A set of environment variables: names mapped to values, ordered by name
// (names compared exactly, code unit by code unit). Read from this process
// by QvProcessManager::getCurrentEnvironment, edited, and handed to a launch
// as a list of "name=value" texts (toStringList).

#include <map>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvProcessEnvironment
{
public:
    QvProcessEnvironment() = default;
    virtual ~QvProcessEnvironment() = default;
    QvProcessEnvironment(const QvProcessEnvironment&) = delete;
    QvProcessEnvironment& operator=(const QvProcessEnvironment&) = delete;

    // Appends "name=value" for every variable, in name order.
    virtual QvResult toStringList(std::vector<QvString>& list) const;
    // Appends every name, in order.
    virtual QvResult getNames(std::vector<QvString>& names) const;
    // eNotFound (value unchanged) when there is no such variable.
    virtual QvResult getValue(const QvString& name, QvString& value) const;
    // Inserts or replaces.
    virtual QvResult setValue(const QvString& name, const QvString& value);
    // A missing variable is no error.
    virtual QvResult remove(const QvString& name);

    // Adds one "name=value" text: the name is what comes before the first "=",
    // the value everything after it, unchanged. eBadParameter for a null text;
    // eBadFormat without "=", or for an empty name or one holding a blank, a
    // line feed, a carriage return or a tab.
    QvResult addFromString(const QvChar* text);

private:
    std::map<QvString, QvString> _variables;
};
