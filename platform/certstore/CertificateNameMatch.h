#pragma once
// The host-name check of the certificate verifier: the host the caller
// connected to against the certificate's common name.

#include <string_view>

namespace platform::certstore {

// True when host equals name, or when name is "*." followed by a non-empty
// rest and host is one non-empty label, a ".", and that rest. So "*.b.c"
// covers "a.b.c" but neither "b.c" nor "x.y.b.c". Letters compare ignoring
// ASCII case (DNS names are case-insensitive); every other character must be
// equal. A name equal to the host matches whatever its form; an empty name
// matches nothing.
bool hostMatchesCommonName(std::u16string_view host, std::u16string_view name);

}  // namespace platform::certstore
