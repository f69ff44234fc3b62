#pragma once
// The embedded trusted sets as PEM text (LF line ends, an LF after the last
// certificate), generated from the system's CA bundle and the test CA.

namespace linksec::stream::certs {

// Public roots of the authorities that issue the gateways' certificates.
extern const char kLiveTrustedCerts[];
// Two public roots and the project's own test certificate authority.
extern const char kTestTrustedCerts[];

} // namespace linksec::stream::certs
