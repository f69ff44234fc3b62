/*
 * Keeps the variables in a std::map keyed by name, so every listing comes out sorted and a
 * repeated name keeps only its latest value. The listing methods append to the caller's vector
 * without clearing it. addFromString splits one text and stores it through setValue, so it follows
 * the same replace rule.
 */
#include "runtime/Code/Process/QvProcessEnvironment.h"

QvResult QvProcessEnvironment::toStringList(std::vector<QvString>& list) const
{
    for (const auto& [name, value] : _variables) {
        QvString text;
        // A formatting failure stops the listing, and the entries already appended stay in the
        // caller's list.
        const QvResult formatted = text.format(u"%s=%s", name.getText(), value.getText());
        if (formatted.failed()) return QvResult::errorReturned(formatted, QV_LOCATION);
        list.push_back(text);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvProcessEnvironment::getNames(std::vector<QvString>& names) const
{
    for (const auto& entry : _variables) names.push_back(entry.first);
    return QvResult(QvError::eNoError);
}

QvResult QvProcessEnvironment::getValue(const QvString& name, QvString& value) const
{
    const auto found = _variables.find(name);
    if (found == _variables.end()) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    value = found->second;
    return QvResult(QvError::eNoError);
}

QvResult QvProcessEnvironment::setValue(const QvString& name, const QvString& value)
{
    // operator[] adds the name when it is new, then assigns; setting PATH twice leaves one entry
    // holding the second value.
    _variables[name] = value;
    return QvResult(QvError::eNoError);
}

QvResult QvProcessEnvironment::remove(const QvString& name)
{
    _variables.erase(name);
    return QvResult(QvError::eNoError);
}

QvResult QvProcessEnvironment::addFromString(const QvChar* text)
{
    if (text == nullptr) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const QvString entry(text);
    // Only the first "=" splits: "A=B=C" gives name A and value "B=C", while "=x" gives an empty
    // name, which is rejected below.
    const int32 separator = entry.find(u"=");
    if (separator < 0) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    const QvString name = entry.left(separator);
    // The name check is applied here only; setValue itself takes any name.
    if (name.isEmpty() == QvStatus::eYes || name.findFirstOf(u" \n\r\t") >= 0) {
        return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    }
    const QvResult stored = setValue(name, entry.substr(separator + 1));
    if (stored.failed()) return QvResult::errorReturned(stored, QV_LOCATION);
    return QvResult(QvError::eNoError);
}
