// The window back end of a build that has no window at all (the programs built for node, which
// run headless): opening one fails as it does where there is no display.
#include <memory>
#include <string>

#include "platform/backend.h"

namespace platform {

namespace {

class NoWindowBackend final : public Backend {
 public:
  std::string ErrorMessage(int code) const override {
    return Backend::ErrorMessage(code) + " (this build has no window; run it with --headless)";
  }

 protected:
  int OpenSurface(Screen&) override { return kNoDisplay; }
  bool PollKey() override { return false; }
  bool ReadKeyboardLine(std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const std::string&) {
  return std::make_unique<NoWindowBackend>();
}

}  // namespace platform
