// What the tests share for files: a scratch folder that goes away with its
// owner, and a whole file read into a string.
#pragma once

#include <string>

namespace kesp::testing {

// A fresh folder under the temporary directory ($TMPDIR, else /tmp), mode
// 0700, named PREFIX-XXXXXX, removed with everything in it when the owner
// goes. Path() is empty when no folder could be made.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  // PATH/NAME.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Leaves the folder in place (for a failed test to be looked at).
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace kesp::testing
