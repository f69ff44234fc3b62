#pragma once
// Copies one of the embedded trusted sets into a store, as PEM text without
// the terminating zero.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace linksec::stream::certs {

class CTrustedCerts
{
public:
    static QvResult setLiveCerts(QvMemStore& store);
    static QvResult setTestCerts(QvMemStore& store);
    // Replaces the store's content with the zero-terminated text; a store
    // that cannot grow answers its failure.
    static QvResult setCerts(const char* text, QvMemStore& store);
};

} // namespace linksec::stream::certs
