#include "platform/tls_trust.hpp"

namespace tessary::platform {

// OpenSSL reads the system's authorities from its own folder here.
bool trusts_system_certificate_store() { return false; }

}  // namespace tessary::platform
