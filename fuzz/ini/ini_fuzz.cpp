// The INI reader and writer on arbitrary bytes: lookups agree with each other, a write reads back
// and never touches a byte outside the line it writes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ini.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Exercise(const std::string& contents, const std::string& section, const std::string& key) {
  std::string direct = sys::IniGet(contents, section, key);
  Check(direct.size() <= sys::kIniValueMax);
  Check(direct == sys::IniDocument(contents).Get(section, key));

  std::string after = contents;
  bool written = sys::IniSet(after, section, key, "fuzz value");
  Check(written == sys::IniWritable(section, key, "fuzz value"));
  if (!written) {
    Check(after == contents);
    return;
  }
  Check(sys::IniGet(after, section, key) == "fuzz value");
  // What the write removed from the old text lies within one line.
  size_t pre = 0;
  while (pre < contents.size() && pre < after.size() && contents[pre] == after[pre]) ++pre;
  size_t suf = 0;
  while (suf < contents.size() - pre && suf < after.size() - pre &&
         contents[contents.size() - 1 - suf] == after[after.size() - 1 - suf])
    ++suf;
  Check(contents.substr(pre, contents.size() - pre - suf).find('\n') == std::string::npos);
}

}  // namespace

// Several keys at once give what writing them one after another gives.
void ExerciseBatch(const std::string& contents) {
  std::vector<sys::IniUpdate> updates = {{"a", "k", "1"}, {"b", "k", "2"}, {"A", "j", "3"}, {"a", "K", "4"}};
  std::string oneByOne = contents;
  for (const auto& u : updates) Check(sys::IniSet(oneByOne, u.section, u.key, u.value));
  std::string together = contents;
  Check(sys::IniSetAll(together, updates));
  Check(together == oneByOne);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string contents(reinterpret_cast<const char*>(data), size);
  ExerciseBatch(contents);
  Exercise(contents, "a", "k");
  Exercise(contents, "setup", "TopX");
  if (size >= 2) Exercise(contents.substr(2), std::string(1, contents[0]), std::string(1, contents[1]));
  return 0;
}
