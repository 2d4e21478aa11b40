// INI files and the text scrambler.
#include "extra/ini_members.h"

#include "extra/object.h"
#include "ini.h"
#include "mount/mounts.h"

namespace vantor {

// The length never changes, since each byte is handled alone: with key 1, the byte 0x41 becomes
// 0x40 and a second pass restores it.
std::string DecodeText(std::string_view text, uint8_t key) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
  return out;
}

std::string ReadIniValue(std::string_view section, std::string_view key, std::string_view file, bool decrypt) {
  std::string value;
  // A mounted archive's file of the name comes first; what is written still goes to disk.
  std::string bytes, why;
  // Only None falls through to the file on disk. A refused or failed archive read is logged and
  // leaves the value empty, so a disk file of the same name does not stand in for it.
  switch (mount::ReadMounted(file, sys::FileKind::Text, &bytes, &why)) {
    case mount::Found::Read: value = sys::IniGet(bytes, section, key); break;
    case mount::Found::Refused: LogRefusal(why); break;
    case mount::Found::Failed: WriteLog("Error in INIRead : " + why); break;
    case mount::Found::None: {
      std::string refused;
      value = sys::ReadIniValue(section, key, AppFile(file), &refused);
      LogRefusal(refused);
      break;
    }
  }
  // Nothing in a stored value marks it as scrambled, so the caller must ask for decoding exactly
  // when the value was written that way; plain text would come out garbled.
  return decrypt ? DecodeText(value, kIniCodeKey) : value;
}

bool WriteIniValue(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
  if (file.empty()) return false;  // would name AppPath itself
  std::string refused;
  bool ok = sys::WriteIniValue(section, key, value, AppWriteFile(file, true), &refused);
  LogRefusal(refused);
  return ok;
}

namespace {

// The text a VARIANT holds, also through a reference.
bool TextOf(const VARIANT& v, std::string* out) {
  // INIWrite takes its file name as a VARIANT, which may refer to another one; one such level is
  // followed.
  if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) return VariantToString(*v.pvarVal, out);
  return VariantToString(v, out);
}

}  // namespace

HRESULT ExtraObject::INIRead(BSTR Section, BSTR KeyName, BSTR FileName, VARIANT_BOOL* Decrypt, BSTR* result) {
  if (!result) return E_POINTER;
  // A missing Decrypt argument means the value is returned as stored.
  bool decrypt = Decrypt && *Decrypt;
  *result = SysAllocString(ReadIniValue(BstrView(Section), BstrView(KeyName), BstrView(FileName), decrypt));
  return S_OK;
}

HRESULT ExtraObject::INIWrite(BSTR Section, BSTR KeyName, BSTR NewString, VARIANT FileName, VARIANT_BOOL* Encrypt,
                              int16_t* result) {
  if (!result) return E_POINTER;
  std::string file;
  // A file name that is neither text nor convertible to it is reported as 0, not as an error code.
  if (!TextOf(FileName, &file)) {
    *result = 0;
    return S_OK;
  }
  std::string value = BstrToString(NewString);
  // The exclusive-or is its own inverse, so the decoder also encodes. Only the value is scrambled;
  // section and key names stay readable.
  if (Encrypt && *Encrypt) value = DecodeText(value, kIniCodeKey);
  *result = WriteIniValue(BstrView(Section), BstrView(KeyName), value, file) ? 1 : 0;
  return S_OK;
}

HRESULT ExtraObject::EnDeCode(BSTR strOld, uint8_t bcode, BSTR* result) {
  if (!result) return E_POINTER;
  *result = SysAllocString(DecodeText(BstrView(strOld), bcode));
  return S_OK;
}

}  // namespace vantor
