#pragma once
// SHA-1 through OpenSSL (QvOpensslHash with EVP_sha1).

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class IHash;

class QvSha1
{
public:
    QvSha1() = delete;

    // ePreconditionFailed when the library manager is not initialised; the
    // failures of QvOpensslHash::create.
    static QvResult create(std::shared_ptr<IHash>& out);
};
