#include "comm/io/service/AbstractIoFactory.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::service {

int32 AbstractIoFactory::assemble(const std::shared_ptr<IIoAssembly>& assembly, std::shared_ptr<stack::IoStack>& out)
{
    out.reset();
    if (!_assembler)
        return QvError::ePreconditionFailed;
    const int32 code = _assembler->assemble(assembly, out);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 AbstractIoFactory::createAssembler()
{
    return _assembler ? QvError::eNoError : QvError::ePreconditionFailed;
}

int32 AbstractIoFactory::reloadCertificates() { return QvError::eNotImplemented; }

int32 AbstractIoFactory::release()
{
    _assembler.reset();
    _cryptoBuilder.reset();
    return QvError::eNoError;
}

int32 AbstractIoFactory::buildCrypto() { return QvError::eNotImplemented; }

int32 AbstractIoFactory::registerAssembler(std::shared_ptr<IIoAssembler> assembler)
{
    if (!assembler)
        return QvError::eNullPointer;
    if (!_config.crypto)
        return QvError::ePreconditionFailed;
    if (_config.crypto->enabled && !_config.crypto->integrated)
    {
        const int32 code = buildCrypto();
        if (qvFailed(code))
            return code;
    }
    if (_cryptoBuilder)
        assembler->setCryptoBuilder(_cryptoBuilder);
    _assembler = std::move(assembler);
    return QvError::eNoError;
}

} // namespace comm::io::service
