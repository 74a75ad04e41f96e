#include "platform/tls_trust.hpp"

namespace tessary::platform {

// OpenSSL has no authorities of its own on Windows: the system keeps them in
// its certificate store (the "ROOT" store of the machine and the user).
bool trusts_system_certificate_store() { return true; }

}  // namespace tessary::platform
