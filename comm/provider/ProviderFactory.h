#pragma once
// Base of the provider factories: logs through a tag "<name>::" and leaves the
// making of an instance to newProvider.

#include <memory>

#include "comm/logging/Log.h"
#include "comm/logging/SimpleTag.h"
#include "comm/provider/IProviderFactory.h"

namespace comm::provider {

template <typename P>
class ProviderFactory : public IProviderFactory<P>
{
public:
    using Provider = P;

    explicit ProviderFactory(const QvChar* name) : _tag(_tagText(name)) {}

    int32 createProvider(std::shared_ptr<P>& out) override
    {
        const int32 code = newProvider(out);
        if (code > 2000)
            logging::logResult(code, 3, _tag, u"createProvider: failed to start the new provider");
        return code;
    }

    int32 releaseProvider(std::shared_ptr<P> provider) override
    {
        if (!provider)
            return 2000;
        const int32 code = deleteProvider(std::move(provider));
        if (code > 2000)
            logging::logResult(code, 2, _tag, u"releaseProvider: failed to stop the provider cleanly");
        return code;
    }

    // Makes a new instance: 2000, or 2004 when it cannot be made.
    virtual int32 newProvider(std::shared_ptr<P>& out) = 0;
    // Drops the factory's side of the instance.
    virtual int32 deleteProvider(std::shared_ptr<P> provider)
    {
        provider.reset();
        return 2000;
    }

    const logging::SimpleTag& tag() const { return _tag; }

private:
    static QvString _tagText(const QvChar* name)
    {
        QvString text(name);
        text += u"::";
        return text;
    }

    logging::SimpleTag _tag;
};

} // namespace comm::provider
