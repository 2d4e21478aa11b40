// The engine's INI procedures (paths follow the engine's rule: relative names live under AppPath)
// and the one-byte text scrambler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vantor_call.h"

namespace vantor {

// The scrambler's keys are public (vantor_call.h): a caller's own tools can read what it stored.
inline constexpr uint8_t kEnDeCodeDefaultKey = defaults::EnDeCodeKey;  // EnDeCode's default
inline constexpr uint8_t kIniCodeKey = defaults::IniScrambleKey;       // INIRead/INIWrite with Decrypt/Encrypt

// Every byte exclusive-or'ed with `key`; applying it twice gives the text back.
std::string DecodeText(std::string_view text, uint8_t key);

// Empty when the file or key is missing; at most 254 bytes. `decrypt` unscrambles with kIniCodeKey.
std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file, bool decrypt = false);
bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value, std::string_view file);

}  // namespace vantor
