#include <fcntl.h>
#include <fmt/core.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/data_protection.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::platform {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// The cipher takes int lengths; secrets are far smaller.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

// The key, wiped from memory when it goes out of scope.
struct Key {
  std::array<unsigned char, kKeyBytes> bytes{};
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Result<std::filesystem::path> key_dir() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return std::filesystem::path(data_home) / "tessary-launcher";
  if (auto home = known_folders()->user_profile()) return *home / ".local" / "share" / "tessary-launcher";
  return std::unexpected(
      Error("no folder for the data protection key: neither XDG_DATA_HOME nor a home folder is known"));
}

Result<Key> key_from_bytes(const std::filesystem::path& path, std::string&& raw) {
  Key key;
  const bool fits = raw.size() == kKeyBytes;
  if (fits) std::copy(raw.begin(), raw.end(), key.bytes.begin());
  OPENSSL_cleanse(raw.data(), raw.size());
  if (!fits) return std::unexpected(Error(fmt::format("the data protection key {} is damaged", path.string())));
  return key;
}

Result<Key> read_key(const std::filesystem::path& path) {
  auto raw = read_file(path);
  if (!raw)
    return std::unexpected(
        std::move(raw.error()).wrap(fmt::format("failed to read the data protection key {}", path.string())));
  return key_from_bytes(path, std::move(*raw));
}

// Holds the key folder's lock, which every change of the key takes, so that
// two processes never both replace a damaged key.
class KeyFolderLock {
 public:
  explicit KeyFolderLock(const std::filesystem::path& dir)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~KeyFolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  KeyFolderLock(const KeyFolderLock&) = delete;
  KeyFolderLock& operator=(const KeyFolderLock&) = delete;

 private:
  int fd_;
};

// What is found under the key's name.
enum class KeyEntry { Missing, Usable, Damaged, Unknown };

// A key is a regular file of exactly kKeyBytes; anything else under its name
// (a file of another length, a folder, a link, dangling or not, a device)
// can never be one.
KeyEntry key_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? KeyEntry::Missing : KeyEntry::Unknown;
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kKeyBytes)) return KeyEntry::Damaged;
  return KeyEntry::Usable;
}

// Renames a damaged key out of the way, beside it, so that nothing of it is lost.
Status move_aside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  const auto aside = path.parent_path() / fmt::format("{}.damaged-{}-{}-{}", path.filename().string(),
                                                      std::time(nullptr), getpid(), counter++);
  if (rename(path.c_str(), aside.c_str()) != 0) {
    return std::unexpected(
        last_os_error().wrap(fmt::format("failed to move the damaged data protection key {} aside", path.string())));
  }
  return {};
}

// Removes the temporary files that key writers which died left in the folder
// (one that died between linking its key and removing the temporary file
// leaves a second name of the key itself). Called under the folder's lock, so
// none of this process is in flight.
void remove_dead_key_temporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto temp = parse_temporary_file_name(it->path().filename().string());
    if (temp && (temp->pid == current_process_id() || !process_exists(temp->pid))) (void)remove_file(it->path());
  }
}

// Creates the key file without ever replacing one: the new key is written to a
// private temporary file and linked to the key's name, which fails when
// another process or thread was first; that key is then used.
Result<Key> create_key(const std::filesystem::path& path) {
  auto failure = [&](Error cause) {
    return std::unexpected(
        std::move(cause).wrap(fmt::format("failed to create the data protection key {}", path.string())));
  };
  Key key;
  if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) return failure(Error("no random bytes"));

  auto created = create_private_file(path, {reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()});
  if (!created) return failure(std::move(created.error()));
  if (!*created) return read_key(path);
  return key;
}

// The key for protecting: the user's key, made when there is none. A damaged
// key is moved aside and replaced, so that it blocks no new sign-in; what was
// sealed with it stays unreadable.
Result<Key> key_for_protecting(const std::filesystem::path& path) {
  if (auto st = create_private_dirs(path.parent_path()); !st) {
    return std::unexpected(
        std::move(st.error()).wrap(fmt::format("failed to create the data protection key {}", path.string())));
  }
  KeyFolderLock lock(path.parent_path());
  remove_dead_key_temporaries(path.parent_path());
  switch (key_entry(path)) {
    case KeyEntry::Missing:
      return create_key(path);
    case KeyEntry::Damaged:
      TRY(move_aside(path));
      return create_key(path);
    case KeyEntry::Usable:
    case KeyEntry::Unknown:
      break;
  }
  return read_key(path);
}

// The key's path; protecting makes its folder, reading only tightens it.
Result<std::filesystem::path> key_path() { return TRY(key_dir()) / "data-protection.key"; }

Error crypto_failure() { return Error("the system's cipher failed"); }

}  // namespace

Result<std::string> protect_for_user(std::string_view plain, std::string_view context) {
  if (plain.size() > kMaxBytes || context.size() > kMaxBytes)
    return std::unexpected(Error("the data to protect is too large"));
  auto key = key_for_protecting(TRY(key_path()));
  if (!key) return std::unexpected(std::move(key.error()));
  std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  auto* body = nonce + kNonceBytes;
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return std::unexpected(Error("no random bytes"));

  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int tail = 0;
  const bool ok =
      ctx != nullptr && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->bytes.data(), nonce) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(context), static_cast<int>(context.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), body, &len, bytes_of(plain), static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), body + plain.size()) == 1;
  if (!ok) return std::unexpected(crypto_failure());
  return out;
}

Result<std::string> unprotect_for_user(std::string_view sealed, std::string_view context) {
  if (sealed.size() < kNonceBytes + kTagBytes)
    return std::unexpected(Error("the protected data is damaged: it is too short"));
  if (sealed.size() > kMaxBytes || context.size() > kMaxBytes)
    return std::unexpected(Error("the protected data is too large"));
  auto path = key_path();
  // A key folder found open to others is made private again; reading the key
  // reports what else is wrong with it.
  if (path) (void)create_private_dirs(path->parent_path());
  auto key = path ? read_key(*path) : std::unexpected(std::move(path.error()));
  if (!key) return std::unexpected(std::move(key.error()).wrap("the protected data cannot be read"));
  const auto* nonce = bytes_of(sealed);
  const std::string_view body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  std::string out(body.size(), '\0');

  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  int tail = 0;
  const bool ready =
      ctx != nullptr && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->bytes.data(), nonce) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(context), static_cast<int>(context.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, bytes_of(body),
                        static_cast<int>(body.size())) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1;
  if (!ready) return std::unexpected(crypto_failure());
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(
        Error("the protected data cannot be read: it is damaged, or it was protected for another user"));
  }
  return out;
}

}  // namespace tessary::platform
