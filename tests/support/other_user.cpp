#include "support/other_user.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "support/child_process.hpp"

namespace tessary::testing {

namespace {

// The id that stands for the other user where none can be made: none of the
// system's own (root, the first users, "nobody").
constexpr std::uint32_t kStandInUid = 47113;

bool run_quietly(const char* program, const std::vector<std::string>& args) {
  const ChildExit exit = run_child(program, args, {}, ChildStderr::ToFile, "/dev/null");
  return exit.exited && exit.code == 0;
}

}  // namespace

// The system's answers, except for the files handed to the other user, which
// are told by what they are (device and number), not by their name: a file
// made anew at the name is not the other user's.
class OtherUser::Answers final : public platform::FileOwners {
 public:
  Answers(std::shared_ptr<const platform::FileOwners> system, std::uint32_t uid)
      : system_(std::move(system)), uid_(uid) {}

  std::uint32_t current_user() const override { return system_->current_user(); }

  Result<std::optional<platform::EntryOwnership>> entry(const std::filesystem::path& path) const override {
    auto found = system_->entry(path);
    if (!found || !*found) return found;
    const auto identity = identity_of(path);
    std::lock_guard lock(mutex_);
    if (identity && given_.contains(*identity)) (*found)->owner = uid_;
    return found;
  }

  void give(const std::filesystem::path& path) {
    const auto identity = identity_of(path);
    ASSERT_TRUE(identity) << path;
    std::lock_guard lock(mutex_);
    given_.insert(*identity);
  }

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  static std::optional<Identity> identity_of(const std::filesystem::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  std::shared_ptr<const platform::FileOwners> system_;
  std::uint32_t uid_;
  mutable std::mutex mutex_;
  std::set<Identity> given_;
};

OtherUser::OtherUser() {
  if (geteuid() == 0 && access("/usr/sbin/useradd", X_OK) == 0) {
    name_ = fmt::format("tessary-t{}", getpid());
    // Several tests may make their users at once: useradd waits for the
    // password file's lock only briefly.
    for (int attempt = 0; attempt < 50 && !real_; ++attempt) {
      real_ = run_quietly("/usr/sbin/useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name_});
      if (!real_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (real_) {
      const passwd* entry = getpwnam(name_.c_str());
      if (entry != nullptr) {
        uid_ = entry->pw_uid;
      } else {
        ADD_FAILURE() << "useradd made no user " << name_;
      }
      return;
    }
  }
  name_ = "stand-in";
  uid_ = kStandInUid;
  answers_ = std::make_shared<Answers>(platform::system_file_owners(), uid_);
  previous_ = platform::replace_file_owners(answers_);
}

OtherUser::~OtherUser() {
  if (answers_) (void)platform::replace_file_owners(previous_);
  if (!real_) return;
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (run_quietly("/usr/sbin/userdel", {name_})) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "userdel did not remove " << name_;
}

void OtherUser::give(const std::filesystem::path& path) {
  if (answers_) {
    answers_->give(path);
    return;
  }
  ASSERT_EQ(lchown(path.c_str(), uid_, static_cast<gid_t>(-1)), 0) << path;
}

}  // namespace tessary::testing
