#pragma once

#include <filesystem>
#include <string>

#include "support/fake_web_api.hpp"
#include "support/state_fixture.hpp"

namespace tessary::testing {

// A whole application state whose endpoints point at a fake web API. After
// each test, launcher.log must hold none of the test secrets.
class WebApiFixture : public StateFixture {
 protected:
  WebApiFixture() { state_->services.api_endpoints = api_.endpoints(); }
  void TearDown() override;

  FakeWebApi api_;
};

}  // namespace tessary::testing
