#pragma once
// Which I/O system an endpoint uses: 0 default, 1 async, 2 unix, 3 jinet (the
// socket library, the default).

#include "comm/config/IConfig.h"

namespace comm::io {

class NetworkConfig : public config::IConfig
{
public:
    // "system" as its name, "?" for an unknown value.
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    int32 system = 3;
};

} // namespace comm::io
