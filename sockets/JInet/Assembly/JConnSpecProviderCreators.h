#pragma once
// The gateway protocol's connection-record provider creators. Each new provider gets
// its own protocol descriptor (JInetProtocolOrlo) with the creator's preferFakeSsl flag.
// The explicit creators stand in the place of the creator with the same id, so that
// every provider of an instance answers with the one fixed record.

#include <memory>

#include "sockets/JInet/Sniff/IConnectionSpecProviderCreator.h"

namespace sockets::jinet {

class IJInetProtocol;
class JConnectionSpec;

class JConnSpecProviderOrloCreatorBase : public IConnectionSpecProviderCreator
{
public:
    JConnSpecProviderOrloCreatorBase(const JConnSpecProviderOrloCreatorBase&) = delete;
    JConnSpecProviderOrloCreatorBase& operator=(const JConnSpecProviderOrloCreatorBase&) = delete;

    bool prefersFakeSsl() const { return _preferFakeSsl; }

protected:
    explicit JConnSpecProviderOrloCreatorBase(bool preferFakeSsl) : _preferFakeSsl(preferFakeSsl) {}

    std::shared_ptr<IJInetProtocol> _makeProtocol() const;

private:
    const bool _preferFakeSsl;
};

// 100: a JConnSpecProviderCda, whatever the ports (the broker sets them), with its
// weak self reference set.
class JConnSpecProviderOrloCreator final : public JConnSpecProviderOrloCreatorBase
{
public:
    explicit JConnSpecProviderOrloCreator(bool preferFakeSsl) : JConnSpecProviderOrloCreatorBase(preferFakeSsl) {}
    int32 getServiceId() const override;
    std::shared_ptr<IConnectionSpecProvider> create(const IConnectionSpecProvider::PortList& ports) override;
};

// 101: a JConnSpecProviderCached, whatever the ports (the broker sets them).
class JConnSpecProviderOrloCachedCreator final : public JConnSpecProviderOrloCreatorBase
{
public:
    explicit JConnSpecProviderOrloCachedCreator(bool preferFakeSsl) : JConnSpecProviderOrloCreatorBase(preferFakeSsl) {}
    int32 getServiceId() const override;
    std::shared_ptr<IConnectionSpecProvider> create(const IConnectionSpecProvider::PortList& ports) override;
};

// 102: a JConnSpecProviderDirect, whatever the ports (the broker sets them).
class JConnSpecProviderOrloDirectCreator final : public JConnSpecProviderOrloCreatorBase
{
public:
    explicit JConnSpecProviderOrloDirectCreator(bool preferFakeSsl) : JConnSpecProviderOrloCreatorBase(preferFakeSsl) {}
    int32 getServiceId() const override;
    std::shared_ptr<IConnectionSpecProvider> create(const IConnectionSpecProvider::PortList& ports) override;
};

// A JConnSpecProviderExplicit over the fixed record, only when the record's target port
// is one of the ports; otherwise (and without a record) no provider.
class JConnSpecProviderOrloExplicitCreatorBase : public JConnSpecProviderOrloCreatorBase
{
public:
    std::shared_ptr<IConnectionSpecProvider> create(const IConnectionSpecProvider::PortList& ports) override;

protected:
    JConnSpecProviderOrloExplicitCreatorBase(std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl);

private:
    const std::shared_ptr<const JConnectionSpec> _spec;
};

// 100.
class JConnSpecProviderOrloExplicitCreator final : public JConnSpecProviderOrloExplicitCreatorBase
{
public:
    JConnSpecProviderOrloExplicitCreator(std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl)
        : JConnSpecProviderOrloExplicitCreatorBase(std::move(spec), preferFakeSsl)
    {
    }
    int32 getServiceId() const override;
};

// 101.
class JConnSpecProviderOrloExplicitCachedCreator final : public JConnSpecProviderOrloExplicitCreatorBase
{
public:
    JConnSpecProviderOrloExplicitCachedCreator(std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl)
        : JConnSpecProviderOrloExplicitCreatorBase(std::move(spec), preferFakeSsl)
    {
    }
    int32 getServiceId() const override;
};

// 102.
class JConnSpecProviderOrloExplicitDirectCreator final : public JConnSpecProviderOrloExplicitCreatorBase
{
public:
    JConnSpecProviderOrloExplicitDirectCreator(std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl)
        : JConnSpecProviderOrloExplicitCreatorBase(std::move(spec), preferFakeSsl)
    {
    }
    int32 getServiceId() const override;
};

} // namespace sockets::jinet
