#pragma once

namespace tessary::platform {

// Whether the certificate authorities that TLS peers are checked against
// live in the system's own store, which the HTTP client must ask for by
// name (Windows' certificate store), rather than in files that the TLS
// library finds by itself (Linux's /etc/ssl/certs).
bool trusts_system_certificate_store();

}  // namespace tessary::platform
