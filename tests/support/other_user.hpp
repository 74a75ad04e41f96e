#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_owner.hpp"

namespace tessary::testing {

// Files of another user of the machine, for the tests of what the launcher
// does with them.
//
// As root (the CI machine) a second user is made for the test with useradd,
// removed again with userdel when the object goes, and `give` hands a path to
// that user (chown; a link itself, not what it points to). Where no user can
// be made, the platform's owner answers are replaced for the object's life:
// they say that each file handed over (told by its device and number, so
// not a new file made at its name) belongs to another user, and answer for
// everything else as the system does.
class OtherUser {
 public:
  OtherUser();
  ~OtherUser();
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  // Whether the user is a real one of the system.
  bool real() const { return real_; }
  std::uint32_t uid() const { return uid_; }
  const std::string& name() const { return name_; }
  // Hands the path to the other user.
  void give(const std::filesystem::path& path);

 private:
  class Answers;
  bool real_ = false;
  std::uint32_t uid_ = 0;
  std::string name_;
  std::shared_ptr<Answers> answers_;
  std::shared_ptr<const platform::FileOwners> previous_;
};

}  // namespace tessary::testing
