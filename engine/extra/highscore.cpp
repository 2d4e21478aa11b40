// High scores: the Extra members over the table of extra_highscore_table.cpp. Every change is
// stored at once; the keys one new score changes are stored in a single replacement of the file,
// so a crash never leaves the table half shifted.
#include <cmath>

#include "extra/score_table.h"
#include "extra/object.h"
#include "ini.h"
#include "system.h"
#include "atomic_file.h"
#include "variant_check.h"

namespace vantor {
namespace {

// The text of one element of the caller's value array; empty when the array has no such
// position or the element holds no text or number.
std::optional<std::string> ArrayText(const SAFEARRAY* sa, int index) {
  // Elements are read straight out of the array's memory, so the array is checked first; a null or
  // unusable one yields no text, which callers treat the same as a missing position.
  if (!SafeArrayValid(sa)) return std::nullopt;
  // The index is the caller's own subscript, so the lower bound is taken off: in an array declared
  // 1 To 3, index 1 is position 0, and index 0 gives -1 and is refused.
  long pos = static_cast<long>(index) - sa->rgsabound[0].lLbound;
  if (pos < 0 || pos >= static_cast<long>(sa->rgsabound[0].cElements)) return std::nullopt;
  const char* at = static_cast<const char*>(sa->pvData) + static_cast<size_t>(pos) * sa->cbElements;
  VARIANT v;
  VariantInit(&v);
  switch (SafeArrayElementType(sa)) {
    case VT_VARIANT: {
      const VARIANT* e = reinterpret_cast<const VARIANT*>(at);
      // One level of reference is followed, since an element may point at another VARIANT instead
      // of holding the value.
      if (e->vt == (VT_VARIANT | VT_BYREF) && e->pvarVal) e = e->pvarVal;
      std::string s;
      if (VariantToString(*e, &s)) return s;
      return std::nullopt;
    }
    case VT_BSTR: return BstrToString(*reinterpret_cast<BSTR const*>(at));
    case VT_I2: v = VariantFromI2(*reinterpret_cast<const int16_t*>(at)); break;
    case VT_I4: v = VariantFromI4(*reinterpret_cast<const int32_t*>(at)); break;
    case VT_R4: v = VariantFromR4(*reinterpret_cast<const float*>(at)); break;
    case VT_R8: v = VariantFromR8(*reinterpret_cast<const double*>(at)); break;
    case VT_UI1: v.vt = VT_UI1; v.bVal = *reinterpret_cast<const uint8_t*>(at); break;
    case VT_BOOL: return std::string(*reinterpret_cast<const VARIANT_BOOL*>(at) ? "True" : "False");
    default: return std::nullopt;
  }
  // The number types meet here so that one conversion decides how they are all written as text.
  std::string s;
  if (VariantToString(v, &s)) return s;
  return std::nullopt;
}

// Stores what can be stored; a name or value the INI format cannot hold is passed over.
void Store(const std::string& file, std::vector<sys::IniUpdate> writes) {
  // Unwritable entries are dropped before the call, so one of them does not cost the others their
  // place in the single replacement of the file.
  std::erase_if(writes, [](const sys::IniUpdate& u) { return !sys::IniWritable(u.section, u.key, u.value); });
  if (writes.empty()) return;
  std::string refused;
  sys::WriteIniValues(writes, file, &refused);
  LogRefusal(refused);
}

// True only when the file can actually be read; the bytes are thrown away.
bool FileThere(const std::string& path) {
  std::string bytes;
  return ReadAppFileBytes(path, sys::FileKind::Text, bytes);
}

}  // namespace

// Resets the table, then takes its shape from an existing file or, for a new file, from the
// arguments, and finally loads the places. A refused setup or unreadable places give S_OK with a
// false result; E_POINTER is kept for a null result pointer.
HRESULT ExtraObject::HighScore_Create(BSTR* FileName, int16_t* TopX, int16_t* additionalValues,
                                      VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  if (!scores_) scores_ = std::make_shared<HighScoreTable>();
  HighScoreTable& t = *scores_;
  // The old table is gone from here on, even if the rest of the call fails.
  t = HighScoreTable{};

  std::string name = FileName ? BstrToString(*FileName) : std::string("hs.ini");
  std::string full = AppWriteFile(name, true);  // read and written: the user's copy when installed
  if (FileName && !sys::IsAbsolutePath(name)) {  // the caller's variable receives the full path
    // The old string can be freed because its text was already copied into name.
    SysFreeString(*FileName);
    *FileName = SysAllocString(full);
  }
  // Omitted arguments mean ten places and no additional values.
  int topX = TopX ? *TopX : 10;
  int extra = additionalValues ? *additionalValues : 0;

  // Empties the table again, so a failure halfway leaves no partly filled places behind.
  auto fail = [&] {
    t = HighScoreTable{};
    WriteLog("Error in loading HighScores : " + full);
    *result = VARIANT_FALSE;
    return S_OK;
  };

  std::string bytes;
  if (FileExistsInApp(full)) {
    ReadAppFileBytes(full, sys::FileKind::Text, bytes);
    // An existing file's setup wins over the arguments, and the caller's variables are set to the
    // sizes really in use.
    if (!ReadSetup(sys::IniDocument(bytes), t)) return fail();
    if (TopX) *TopX = t.TopX;
    if (additionalValues) *additionalValues = t.AdditionalValues;
  } else {
    // The shape is checked before the setup is written, so refused sizes never reach the file.
    if (!ValidShape(topX, extra)) return fail();
    t.TopX = static_cast<int16_t>(topX);
    t.AdditionalValues = static_cast<int16_t>(extra);
    sys::WriteIniValues({{"setup", "TopX", std::to_string(topX)}, {"setup", "additionalValues", std::to_string(extra)}},
                        full);
  }

  t.ScoreFile = full;
  // Places are made first and then filled from the file, so a table whose file could not be
  // written still has its empty places.
  MakeEmptyPlaces(t);
  // Looked up afresh because the branch above may only now have created the file. If it cannot be
  // read, the table carries on in memory and the call still succeeds.
  if (FileThere(full)) {
    ReadAppFileBytes(full, sys::FileKind::Text, bytes);
    if (!ReadPlaces(sys::IniDocument(bytes), t)) return fail();
  }
  // Set last: entering a score and the three getters refuse to work until this is true.
  t.ScoreTableLoaded = true;
  *result = VARIANT_TRUE;
  return S_OK;
}

HRESULT ExtraObject::HighScore_CheckPos(float* Score, int16_t* result) {
  if (!result) return E_POINTER;
  *result = 0;
  // Without a score or a table the answer stays 0.
  if (!Score || !scores_) return S_OK;
  *result = CheckScorePos(*scores_, *Score);
  return S_OK;
}

HRESULT ExtraObject::HighScore_NewScore(float* Score, BSTR* Name, SAFEARRAY** Value, int16_t* result) {
  if (!result) return E_POINTER;
  *result = 0;
  if (!Score || !scores_ || !scores_->ScoreTableLoaded) return S_OK;
  HighScoreTable& t = *scores_;
  // One slot more than AdditionalValues, because subscripts run from 0 up to and including that
  // number: with 2 they are 0, 1 and 2.
  std::vector<std::optional<std::string>> values(static_cast<size_t>(t.AdditionalValues) + 1);
  const SAFEARRAY* sa = Value ? *Value : nullptr;
  // A position the caller's array lacks stays nullopt, which keeps it distinct from an empty text.
  for (size_t m = 0; m < values.size(); ++m) values[m] = ArrayText(sa, static_cast<int>(m));
  std::vector<sys::IniUpdate> writes;
  *result = EnterScore(t, *Score, Name ? BstrToString(*Name) : std::string(), values, &writes);
  // EnterScore has already changed the table in memory and listed the affected keys; a refused
  // write is logged but does not alter the returned position.
  Store(t.ScoreFile, std::move(writes));
  return S_OK;
}

HRESULT ExtraObject::HighScore_GetScore(int16_t* Index, float* result) {
  if (!result) return E_POINTER;
  *result = 0;
  if (!Index || !scores_ || !scores_->ScoreTableLoaded) return S_OK;
  const auto& places = scores_->ScoreTable;
  // An index outside the table also gives 0, so the result alone does not tell it from a stored
  // score of 0.
  if (*Index >= 0 && static_cast<size_t>(*Index) < places.size()) *result = places[*Index].Score;
  return S_OK;
}

HRESULT ExtraObject::HighScore_GetName(int16_t* Index, BSTR* result) {
  if (!result) return E_POINTER;
  std::string name;
  // When any condition fails the name stays empty, and the caller still receives an allocated
  // string to free.
  if (Index && scores_ && scores_->ScoreTableLoaded) {
    const auto& places = scores_->ScoreTable;
    if (*Index >= 0 && static_cast<size_t>(*Index) < places.size()) name = places[*Index].Name;
  }
  *result = SysAllocString(name);
  return S_OK;
}

HRESULT ExtraObject::HighScore_GetValue(int16_t* Index, int16_t* valueIndex, VARIANT* result) {
  if (!result) return E_POINTER;
  // Initialised, not cleared, so whatever the caller's VARIANT held is not released; it stays
  // empty when either index is out of range.
  VariantInit(result);
  if (!Index || !valueIndex || !scores_ || !scores_->ScoreTableLoaded) return S_OK;
  const auto& places = scores_->ScoreTable;
  if (*Index < 0 || static_cast<size_t>(*Index) >= places.size()) return S_OK;
  const auto& values = places[*Index].Values;
  if (*valueIndex < 0 || static_cast<size_t>(*valueIndex) >= values.size()) return S_OK;
  *result = VariantFromString(values[*valueIndex]);
  return S_OK;
}

}  // namespace vantor
