#pragma once
// The Public Suffix List (through libpsl): which names anyone may register
// under ("co.uk", "com", and every top-level name it does not list), so that a
// search for a service name never leaves the domain of its owner. libpsl is
// mapped when a list is first loaded, not at the program's start.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct psl_ctx_st psl_ctx_t;

namespace platform::net {

class PublicSuffixList
{
public:
    // The system's copy of the list (Debian's publicsuffix package).
    static constexpr const char* kSystemListPath = "/usr/share/publicsuffix/public_suffix_list.dafsa";

    // Loads the list from path (the DAFSA or the text form); nullopt when it
    // cannot be read, or when libpsl cannot be loaded (logged once).
    static std::optional<PublicSuffixList> load(const std::string& path);

    // The registrable domain of a lower-case domain: its public suffix and one
    // more label ("example.co.uk" for "corp.example.co.uk"); nullopt when the
    // domain is itself a public suffix.
    std::optional<std::string> registrableDomain(const std::string& domain) const;

private:
    struct Free
    {
        void operator()(psl_ctx_t* list) const;
    };
    explicit PublicSuffixList(psl_ctx_t* list) : _list(list) {}

    std::unique_ptr<psl_ctx_t, Free> _list;
};

}  // namespace platform::net
