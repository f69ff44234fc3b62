#pragma once
// The io factory of the asynchronous io kind: it makes the one EPAsyncAssembler
// of its io service and, through the factory base, the crypto part the crypto
// configuration asks for.

#include "comm/io/service/AbstractIoFactory.h"

namespace comm::io::async {

class EPAsyncIoFactory final : public service::AbstractIoFactory
{
public:
    using AbstractIoFactory::AbstractIoFactory;

    // 2021 when an assembler exists or the configuration or statistics are
    // incomplete; 2022 unless the network io system is 0 ("default") or 1
    // ("async"); 2004; else registerAssembler's answer.
    int32 createAssembler() override;
};

} // namespace comm::io::async
