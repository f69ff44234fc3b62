#include "platform/net/PublicSuffixList.h"

#include <libpsl.h>

#include "platform/process/OnDemandLibrary.h"

namespace platform::net {

namespace {

// libpsl's calls, the library loaded when a list is first loaded (the WPAD
// search), so that a program that never searches never maps it.
struct PslApi
{
    decltype(::psl_load_file)* loadFile = nullptr;
    decltype(::psl_registrable_domain)* registrableDomain = nullptr;
    decltype(::psl_free)* free = nullptr;
};

bool bindAll(const process::OnDemandLibrary& library, PslApi& api)
{
    return library.bind(api.loadFile, "psl_load_file") &&
           library.bind(api.registrableDomain, "psl_registrable_domain") && library.bind(api.free, "psl_free");
}

// nullptr when the library cannot be loaded (logged once).
const PslApi* pslApi()
{
    return process::onDemandTable<PslApi>(QV_PSL_LIBRARY, "The Public Suffix List", &bindAll);
}

}  // namespace

// A list exists only once pslApi() has loaded the library.
void PublicSuffixList::Free::operator()(psl_ctx_t* list) const
{
    pslApi()->free(list);
}

std::optional<PublicSuffixList> PublicSuffixList::load(const std::string& path)
{
    const PslApi* const api = pslApi();
    if (api == nullptr) return std::nullopt;
    psl_ctx_t* list = api->loadFile(path.c_str());
    if (list == nullptr) return std::nullopt;
    return PublicSuffixList(list);
}

std::optional<std::string> PublicSuffixList::registrableDomain(const std::string& domain) const
{
    const char* registrable = pslApi()->registrableDomain(_list.get(), domain.c_str());
    if (registrable == nullptr) return std::nullopt;
    return std::string(registrable);
}

}  // namespace platform::net
