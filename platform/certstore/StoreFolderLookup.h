#pragma once
// The certificate lookup of a chain engine's trusted folders. The folders are laid
// out as OpenSSL's hashed folders ("<subject hash>.<n>", PEM) and are searched as
// X509_LOOKUP_hash_dir searches them: for a subject, the files "<hash>.0", "<hash>.1",
// ... of each folder in turn, every certificate of a file going into the store, until
// a folder yields one of that subject. The files are read on every lookup, so a
// certificate added, replaced or removed counts at once; only the decoding of a plain
// certificate is shared (DecodedCertificateCache), so a root that every connection
// needs is decoded once per process. Certificates with trust settings ("TRUSTED
// CERTIFICATE") are decoded afresh each time. Only certificates are looked up:
// revocation lists are never asked for, as no chain is checked for revocation.

#include <openssl/types.h>

#include <filesystem>
#include <vector>

namespace platform::certstore {

// Adds the lookup of the folders to the store (empty paths skipped; a ':' separates
// folders as for hash_dir); false when it cannot.
bool addStoreFolderLookup(X509_STORE* store, const std::vector<std::filesystem::path>& folders);

}  // namespace platform::certstore
