/*
 * Keeps the name given at construction and passes it to every wrapper it makes. A wrapper uses
 * that name only when no context supplies one.
 */
#pragma once
// Makes QvThreadWrapper threads; threads without a context take the factory's name.

#include "comm/thread/IThreadFactory.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::thread {

class QvThreadFactory final : public IThreadFactory
{
public:
    explicit QvThreadFactory(const QvChar* name) : _name(name) {}

    const QvString& name() const { return _name; }

    int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                       std::shared_ptr<IThread>& out) override;
    int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThread>& out) override;

private:
    // Shared by both createThread overloads; the context may be null here.
    int32 _make(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                std::shared_ptr<IThread>& out);

    QvString _name;
};

} // namespace comm::thread
