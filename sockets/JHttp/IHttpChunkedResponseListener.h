#pragma once
// Hears the trailer headers that end a chunked response body.

#include "sockets/JHttp/JHttpHeaderList.h"

namespace sockets::jhttp {

class IHttpChunkedResponseListener
{
public:
    virtual ~IHttpChunkedResponseListener() = default;
    virtual void onTrailers(const JHttpHeaderList& trailers) = 0;
};

} // namespace sockets::jhttp
