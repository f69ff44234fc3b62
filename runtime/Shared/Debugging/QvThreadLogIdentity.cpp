#include "runtime/Shared/Debugging/QvThreadLogIdentity.h"

#include <memory>
#include <new>

#include "platform/thread/ThreadIdentity.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvCompactString.h"

namespace {

constexpr uint32 kNumberTextSize = 16;

// Initial-exec and trivially constructed: the crash handler reads them inside a
// signal handler, where a dynamic thread-local block must not be set up.
#define QV_SIGNAL_SAFE_TLS __attribute__((tls_model("initial-exec")))
thread_local const QvChar* tNameText QV_SIGNAL_SAFE_TLS = nullptr;
thread_local uint32 tSerialNumber QV_SIGNAL_SAFE_TLS = 0;

// Owns the name; clears the signal-safe view before the name goes at thread end.
class ThreadName
{
public:
    ThreadName() = default;
    ThreadName(const ThreadName&) = delete;
    ThreadName& operator=(const ThreadName&) = delete;
    ~ThreadName() { reset(nullptr); }

    const QvCompactString* get() const { return _name.get(); }

    void reset(QvCompactString* name)
    {
        tNameText = name != nullptr ? name->getText() : nullptr;
        _name.reset(name);
    }

private:
    std::unique_ptr<QvCompactString> _name;
};

thread_local ThreadName tName;

// The thread's name while it has one. Read through the signal-safe view, which
// outlives tName: a record logged after tName is destroyed (at exit, on the main
// thread, from an exit handler) gets the number instead.
const QvCompactString* currentName()
{
    return tNameText != nullptr ? tName.get() : nullptr;
}
// The decimal text of the thread's number and its length, made on first use.
thread_local QvChar tNumberText[kNumberTextSize] = {0};
thread_local uint32 tNumberLength = 0;

} // namespace

bool QvThreadLogIdentity::setName(const QvChar* name)
{
    if (name == nullptr) {
        tName.reset(nullptr);
        return false;
    }
    std::unique_ptr<QvCompactString> copy(new (std::nothrow) QvCompactString);
    if (copy == nullptr || (name[0] != 0 && !copy->assign(name))) {
        tName.reset(nullptr);
        return false;
    }
    tName.reset(copy.release());
    return true;
}

void QvThreadLogIdentity::clearName()
{
    tName.reset(nullptr);
}

bool QvThreadLogIdentity::getName(QvCompactString& out)
{
    if (const QvCompactString* name = currentName()) {
        out = *name;
        return true;
    }
    QvChar number[kNumberTextSize];
    QvCRTStrings::uint32ToDecimal(serialNumber(), number, kNumberTextSize);
    out.assign(number);
    return false;
}

std::u16string_view QvThreadLogIdentity::getNameText()
{
    if (const QvCompactString* name = currentName()) return {name->getText(), name->getLength()};
    if (tNumberLength == 0) {
        QvCRTStrings::uint32ToDecimal(serialNumber(), tNumberText, kNumberTextSize);
        tNumberLength = QvCRTStrings::boundedWcsLen(tNumberText, kNumberTextSize);
    }
    return {tNumberText, tNumberLength};
}

uint32 QvThreadLogIdentity::serialNumber()
{
    if (tSerialNumber == 0) tSerialNumber = platform::thread::currentThreadSerialNumber();
    return tSerialNumber;
}

std::size_t QvThreadLogIdentity::copyForCrashReport(QvChar* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0) return 0;
    std::size_t length = 0;
    if (const QvChar* name = tNameText) {
        while (name[length] != 0 && length + 1 < capacity) {
            buffer[length] = name[length];
            ++length;
        }
    } else if (tSerialNumber != 0) {
        QvChar digits[kNumberTextSize];
        std::size_t count = 0;
        for (uint32 value = tSerialNumber; value != 0; value /= 10) digits[count++] = static_cast<QvChar>(u'0' + value % 10);
        while (count > 0 && length + 1 < capacity) buffer[length++] = digits[--count];
    }
    buffer[length] = 0;
    return length;
}
