#pragma once
// The process-wide IJInetServiceFactory of the installers: JInetLibraryServiceFactory,
// which makes what the build holds; a test puts its fakes in place with exchange and
// restores the previous one.

#include <memory>

namespace sockets::jinet {

class IJInetServiceFactory;

class JInetServiceFactory
{
public:
    JInetServiceFactory() = delete;

    // The current factory; never empty.
    static std::shared_ptr<IJInetServiceFactory> get();
    // Puts the factory in place (an empty pointer puts a new JInetLibraryServiceFactory)
    // and answers the one it replaces.
    static std::shared_ptr<IJInetServiceFactory> exchange(std::shared_ptr<IJInetServiceFactory> factory);
};

} // namespace sockets::jinet
