#include "platform/net/PublicSuffixList.h"

#include <libpsl.h>

namespace platform::net {

void PublicSuffixList::Free::operator()(psl_ctx_t* list) const
{
    psl_free(list);
}

std::optional<PublicSuffixList> PublicSuffixList::load(const std::string& path)
{
    psl_ctx_t* list = psl_load_file(path.c_str());
    if (list == nullptr) return std::nullopt;
    return PublicSuffixList(list);
}

std::optional<std::string> PublicSuffixList::registrableDomain(const std::string& domain) const
{
    const char* registrable = psl_registrable_domain(_list.get(), domain.c_str());
    if (registrable == nullptr) return std::nullopt;
    return std::string(registrable);
}

}  // namespace platform::net
