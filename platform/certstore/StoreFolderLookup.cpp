#include "platform/certstore/StoreFolderLookup.h"

#include "platform/certstore/CertificateContext.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::certstore {

namespace {

using Folders = std::vector<std::string>;

// The certificate of one PEM block: a plain one through the process's decoded
// certificates, one with trust settings after it decoded as PEM_read_bio_X509_AUX does.
X509* decodeBlock(const unsigned char* data, long length)
{
    std::optional<CertificateContext> plain;
    if (CertificateContext::fromDer(std::span(data, static_cast<std::size_t>(length)), plain) == 0 && plain) {
        X509* certificate = plain->x509();
        return X509_up_ref(certificate) == 1 ? certificate : nullptr;
    }
    const unsigned char* cursor = data;
    return d2i_X509_AUX(nullptr, &cursor, length);
}

// As X509_load_cert_file_ex with PEM: every certificate of the file into the store;
// the number added, 0 when the file cannot be read, holds none, or a block fails
// (those before it stay in the store).
int loadFile(X509_STORE* store, const char* path)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path, "r"), &BIO_free);
    if (file == nullptr) {
        return 0;
    }
    int count = 0;
    for (;;) {
        unsigned char* data = nullptr;
        long length = 0;
        ERR_set_mark();
        const bool read = PEM_bytes_read_bio(&data, &length, nullptr, PEM_STRING_X509_TRUSTED, file.get(), nullptr,
                                             const_cast<char*>("")) == 1;
        if (!read) {
            const bool endOfFile = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE && count > 0;
            if (endOfFile) {
                ERR_pop_to_mark();
                return count;
            }
            ERR_clear_last_mark();
            return 0;
        }
        ERR_clear_last_mark();
        X509* certificate = decodeBlock(data, length);
        OPENSSL_free(data);
        if (certificate == nullptr) {
            return 0;
        }
        const int added = X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
        if (added != 1) {
            return 0;
        }
        ++count;
    }
}

// X509_LOOKUP_METHOD get_by_subject: hash_dir's search with loadFile.
int getBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found)
{
    const auto* folders = static_cast<const Folders*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (type != X509_LU_X509 || name == nullptr || folders == nullptr || store == nullptr) {
        return 0;
    }
    int hashed = 0;
    const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &hashed);
    if (hashed == 0) {
        return 0;
    }
    char fileName[32];
    for (const std::string& folder : *folders) {
        for (int suffix = 0;; ++suffix) {
            std::snprintf(fileName, sizeof fileName, "/%08lx.%d", hash, suffix);
            const std::string path = folder + fileName;
            struct stat status;
            if (::stat(path.c_str(), &status) < 0 || loadFile(store, path.c_str()) == 0) {
                break;
            }
        }
        if (X509_STORE_lock(store) != 1) {
            return 0;
        }
        X509_OBJECT* object =
            X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, const_cast<X509_NAME*>(name));
        X509* certificate = object != nullptr ? X509_OBJECT_get0_X509(object) : nullptr;
        // The answer borrows the store's reference, as hash_dir's does: the caller
        // takes its own.
        const bool answered = certificate != nullptr && X509_OBJECT_set1_X509(found, certificate) == 1;
        X509_STORE_unlock(store);
        if (answered) {
            X509_free(certificate);
            ERR_clear_error();
            return 1;
        }
    }
    return 0;
}

void freeFolders(X509_LOOKUP* lookup)
{
    delete static_cast<Folders*>(X509_LOOKUP_get_method_data(lookup));
    X509_LOOKUP_set_method_data(lookup, nullptr);
}

const X509_LOOKUP_METHOD* storeFolderMethod()
{
    // Never freed: stores made on any thread use it until the process ends.
    static X509_LOOKUP_METHOD* const method = [] {
        X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("certificate store folders");
        if (made != nullptr) {
            X509_LOOKUP_meth_set_get_by_subject(made, getBySubject);
            X509_LOOKUP_meth_set_free(made, freeFolders);
        }
        return made;
    }();
    return method;
}

// The folders of the paths as hash_dir's add_dir takes them: each path split at ':',
// empty parts and repeats left out.
std::unique_ptr<Folders> foldersOf(const std::vector<std::filesystem::path>& paths)
{
    auto folders = std::make_unique<Folders>();
    for (const auto& path : paths) {
        const std::string text = path.string();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find(':', start), text.size());
            std::string folder = text.substr(start, end - start);
            if (!folder.empty() && std::find(folders->begin(), folders->end(), folder) == folders->end()) {
                folders->push_back(std::move(folder));
            }
            start = end + 1;
        }
    }
    return folders;
}

}  // namespace

bool addStoreFolderLookup(X509_STORE* store, const std::vector<std::filesystem::path>& folders)
{
    const X509_LOOKUP_METHOD* method = storeFolderMethod();
    if (store == nullptr || method == nullptr) {
        return false;
    }
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, const_cast<X509_LOOKUP_METHOD*>(method));
    if (lookup == nullptr) {
        return false;
    }
    std::unique_ptr<Folders> parsed = foldersOf(folders);
    freeFolders(lookup);
    if (X509_LOOKUP_set_method_data(lookup, parsed.get()) != 1) {
        return false;
    }
    parsed.release();
    return true;
}

}  // namespace platform::certstore
