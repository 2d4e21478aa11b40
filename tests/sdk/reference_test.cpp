// The reference (docs/reference.md) and the public defaults (vantor_call.h) against the member
// lists the interfaces are declared from: every member in slot order with its dispatch id, every
// argument by name, every default, so neither can drift from the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <vantor/vantor.hpp>

namespace {

// Holds the documentation and the public default constants to the macro lists that declare the
// interfaces. The lists are turned into strings and parsed by Members, and Interfaces keys the
// results by interface name. One test parses the Markdown with ReadReference and compares it
// section by section, in order. The other builds two maps from "Member.Argument" to a default, one
// from the constants and one from the lists, and compares them whole. Both rely on defaults
// belonging to the last arguments of a member.
struct Member {
  std::string slot, name, kind;
  int32_t dispid;
  std::vector<std::string> arguments;  // without the result
  std::vector<std::string> defaults;   // of the trailing optional arguments, as written
};

// Text of blanks alone comes back empty; the check on a is needed because substr would throw when
// given npos as its start.
std::string Trim(std::string s) {
  size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "(float* X, float* Y, float Angle)" -> {"X", "Y", "Angle"}; "(1.0, \"a, b\")" split likewise.
std::vector<std::string> SplitList(std::string list) {
  list = Trim(list);
  // Only the outer pair of parentheses is removed, and only when both are there.
  if (list.size() >= 2 && list.front() == '(' && list.back() == ')') list = list.substr(1, list.size() - 2);
  std::vector<std::string> items;
  std::string cur;
  bool quoted = false;
  for (char c : list) {
    // A comma between quotes does not split. The quotes stay in the item, so that Parse can later
    // tell text from numbers.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      items.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last item has no comma after it and is added here. The blank test makes "()" an empty list
  // and not a list of one empty item.
  if (!Trim(cur).empty()) items.push_back(Trim(cur));
  return items;
}

// The rows come flattened, five strings for each member in the order KV_ROW writes them, so n must
// be a multiple of 5.
std::vector<Member> Members(const char* const* rows, size_t n) {
  std::vector<Member> out;
  for (size_t i = 0; i < n; i += 5) {
    Member m;
    m.slot = rows[i];
    m.name = m.slot.rfind("get_", 0) == 0 || m.slot.rfind("put_", 0) == 0 ? m.slot.substr(4) : m.slot;
    m.kind = rows[i + 1];
    // Base 16 accepts the 0x prefix. Reading as unsigned first lets an id with its top bit set
    // keep its bits when cast.
    m.dispid = static_cast<int32_t>(std::strtoul(rows[i + 2], nullptr, 16));
    for (const std::string& p : SplitList(rows[i + 3])) {
      // The name is what follows the last space or star: "float* X" gives "X". With neither
      // present, npos + 1 is 0 and the whole text is kept.
      std::string name = p.substr(p.find_last_of(" *") + 1);
      if (name != "result") m.arguments.push_back(name);
    }
    m.defaults = SplitList(rows[i + 4]);
    out.push_back(m);
  }
  return out;
}

// The # operator takes its argument as written, without expanding macros in it, so ids and
// defaults keep their spelling from the list. The parentheses around the parameters and the
// defaults keep their commas from splitting the macro's arguments, and the final comma joins one
// row to the next.
#define KV_ROW(Slot, Kind, DispId, Parameters, Defaults) #Slot, #Kind, #DispId, #Parameters, #Defaults,
const char* const kEngineRows[] = {VANTOR_ENGINE_MEMBERS(KV_ROW)};
const char* const kExtraRows[] = {VANTOR_EXTRA_MEMBERS(KV_ROW)};
const char* const kMp3Rows[] = {VANTOR_MP3PLAYER_MEMBERS(KV_ROW)};
const char* const kEngine2Rows[] = {VANTOR_ENGINE2_MEMBERS(KV_ROW)};
const char* const kMp3Rows2[] = {VANTOR_MP3PLAYER2_MEMBERS(KV_ROW)};
#undef KV_ROW

// The keys must match the names in the reference's "## " headings, since the first test looks
// sections up by them.
std::map<std::string, std::vector<Member>> Interfaces() {
  return {{"_Engine", Members(kEngineRows, std::size(kEngineRows))},
          {"_Extra", Members(kExtraRows, std::size(kExtraRows))},
          {"_MP3Player", Members(kMp3Rows, std::size(kMp3Rows))},
          {"_Engine2", Members(kEngine2Rows, std::size(kEngine2Rows))},
          {"_MP3Player2", Members(kMp3Rows2, std::size(kMp3Rows2))}};
}

// One member section of the reference: its heading, dispatch id and argument rows.
struct Section {
  std::string name;
  int32_t dispid = 0;
  std::vector<std::pair<std::string, std::string>> arguments;  // name, default ("" = required)
  bool result = false, errors = false, example = false;
};

// Reads line by line and keeps two pieces of state: the current interface and, as the last entry
// of its list, the current member. Other lines add to that member; lines before the first member
// of an interface are passed over.
std::map<std::string, std::vector<Section>> ReadReference() {
  // KV_SOURCE_DIR has to be set to the source folder before the test runs. If the file cannot be
  // opened the map stays empty, and the test then fails on the section count.
  std::ifstream in(std::string(std::getenv("KV_SOURCE_DIR")) + "/docs/reference.md");
  std::map<std::string, std::vector<Section>> out;
  std::string line, iface;
  // An interface heading needs a name with a leading underscore and a space after it, so other
  // second-level headings leave the current interface as it is.
  const std::regex ifaceHeading(R"(^## (_\w+) )"), memberHeading(R"(^### (\w+)\s*$)");
  // Group 1 is the argument and group 3 its default without the backticks: a row ending in `false`
  // stores "false", and a blank last cell stores "", meaning required.
  const std::regex dispid(R"(dispatch id `0x([0-9A-Fa-f]+)`)"), row(R"(^\| `(\w+)` \|[^|]*\| *(`(.*)`)? *\|$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, ifaceHeading)) {
      iface = m[1];
    } else if (std::regex_search(line, m, memberHeading) && !iface.empty()) {
      out[iface].push_back(Section{m[1], 0, {}, false, false, false});
    } else if (!iface.empty() && !out[iface].empty()) {
      Section& s = out[iface].back();
      // Only the first id found in a section counts; a later mention of another one in the text
      // does not replace it.
      if (!s.dispid && std::regex_search(line, m, dispid)) s.dispid = static_cast<int32_t>(std::stoul(m[1], nullptr, 16));
      if (std::regex_match(line, m, row)) s.arguments.emplace_back(m[1], m[3]);
      if (line.rfind("**Result:**", 0) == 0) s.result = true;
      if (line.rfind("**Errors:**", 0) == 0) s.errors = true;
      if (line.rfind("```cpp", 0) == 0) s.example = true;
    }
  }
  return out;
}

}  // namespace

TEST(Reference, EveryMemberInSlotOrderWithItsIdArgumentsAndDefaults) {
  auto reference = ReadReference();
  for (const auto& [iface, members] : Interfaces()) {
    SCOPED_TRACE(iface);
    // A property read and write share one section.
    std::vector<std::vector<Member>> expected;
    for (const Member& m : members) {
      // Only neighbours are merged, so a property's read and write must stand side by side in the
      // list. get_DebugMode and put_DebugMode both have the name DebugMode and form one group.
      if (!expected.empty() && expected.back().front().name == m.name) expected.back().push_back(m);
      else expected.push_back({m});
    }
    // Indexing adds an empty list for an interface the reference lacks, so that case shows up as a
    // wrong count on the next line. That check is fatal because the loop uses one index for both
    // lists.
    const std::vector<Section>& sections = reference[iface];
    ASSERT_EQ(sections.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Section& s = sections[i];
      const Member& first = expected[i].front();
      SCOPED_TRACE(first.name);
      EXPECT_EQ(s.name, first.name);
      EXPECT_EQ(s.dispid, first.dispid);
      std::vector<std::pair<std::string, std::string>> arguments;
      for (const Member& m : expected[i]) {
        // With 3 arguments and 1 default this is 2, so argument 2 takes default 0 and the first
        // two are required. A member must not have more defaults than arguments, or the unsigned
        // subtraction would wrap.
        size_t optionalFrom = m.arguments.size() - m.defaults.size();
        for (size_t a = 0; a < m.arguments.size(); ++a)
          arguments.emplace_back(m.arguments[a], a >= optionalFrom ? m.defaults[a - optionalFrom] : "");
      }
      // For a property this is the read's arguments followed by the write's, in list order. The
      // parameter called result was already dropped by Members.
      EXPECT_EQ(s.arguments, arguments);
      EXPECT_TRUE(s.result && s.errors && s.example) << "result, errors and an example";
    }
  }
}

// ---- vantor_call.h: one row per optional argument of the member lists.
using Value = std::variant<double, std::string>;

// Numbers all become double, so 1 and 1.0 compare equal whatever type the constant has. strtod
// stops at the first character that is not part of the number, so a suffix as in 1.0f does no
// harm.
Value Parse(const std::string& text) {
  if (text == "true") return -1.0;  // VARIANT_TRUE
  if (text == "false") return 0.0;
  // Takes off the quotes only; escapes inside the text are not decoded.
  if (!text.empty() && text.front() == '"') return text.substr(1, text.size() - 2);
  if (text.rfind("0x", 0) == 0) return static_cast<double>(std::strtoul(text.c_str(), nullptr, 16));
  return std::strtod(text.c_str(), nullptr);
}

// The maps are compared whole, so a row that is missing or left over on either side fails just as
// a different value does. A new optional argument therefore needs a row in published.
TEST(Reference, PublicDefaultsAreTheMemberListsDefaults) {
  namespace d = vantor::defaults;
  auto n = [](double v) { return Value(v); };
  auto s = [](const char* v) { return Value(std::string(v)); };
  const std::map<std::string, Value> published = {
      {"Vantor_Start.oResWidth", n(d::Vantor_Start::oResWidth)},
      {"Vantor_Start.oResHeight", n(d::Vantor_Start::oResHeight)},
      {"Vantor_Start.oFullScreen", n(d::Vantor_Start::oFullScreen)},
      {"Vantor_Start.oScrWidth", n(d::Vantor_Start::oScrWidth)},
      {"Vantor_Start.oScrHeight", n(d::Vantor_Start::oScrHeight)},
      {"Vantor_Start.WinOnTop", n(d::Vantor_Start::WinOnTop)},
      {"SoundPlay.sndLoop", n(d::SoundPlay::sndLoop)},
      {"SoundPlay.sndVolume", n(d::SoundPlay::sndVolume)},
      {"SoundPlay.sndPan", n(d::SoundPlay::sndPan)},
      {"SoundPlay.sndFrequency", n(d::SoundPlay::sndFrequency)},
      {"SoundVolume.sndVolume", n(d::SoundVolume::sndVolume)},
      {"SoundFrequency.sndFrequency", n(d::SoundFrequency::sndFrequency)},
      {"SoundStop.sndName", s(d::SoundStop::sndName)},
      {"SoundStop.sndPause", n(d::SoundStop::sndPause)},
      {"CreateTexture.transpColor", n(d::CreateTexture::transpColor)},
      {"Draw.RotationAng", n(d::Draw::RotationAng)},
      {"Draw.AlphaTransp", n(d::Draw::AlphaTransp)},
      {"Draw.SrcX", n(d::Draw::SrcX)},
      {"Draw.SrcY", n(d::Draw::SrcY)},
      {"Draw.scaleWidth", n(d::Draw::scaleWidth)},
      {"Draw.scaleHeight", n(d::Draw::scaleHeight)},
      {"Draw.centerRotationX", n(d::Draw::centerRotationX)},
      {"Draw.centerRotationY", n(d::Draw::centerRotationY)},
      {"DrawText.ScaleSize", n(d::DrawText::ScaleSize)},
      {"DrawText.RotationAng", n(d::DrawText::RotationAng)},
      {"DrawText.AlphaTransp", n(d::DrawText::AlphaTransp)},
      {"DrawText.cRed", n(d::DrawText::cRed)},
      {"DrawText.cGreen", n(d::DrawText::cGreen)},
      {"DrawText.cBlue", n(d::DrawText::cBlue)},
      {"ClearScreen.vRed", n(d::ClearScreen::vRed)},
      {"ClearScreen.vGreen", n(d::ClearScreen::vGreen)},
      {"ClearScreen.vBlue", n(d::ClearScreen::vBlue)},
      {"AmbientColor.cRed", n(d::AmbientColor::cRed)},
      {"AmbientColor.cGreen", n(d::AmbientColor::cGreen)},
      {"AmbientColor.cBlue", n(d::AmbientColor::cBlue)},
      {"CreateFont.FontSize", n(d::CreateFont::FontSize)},
      {"CreateFont.Boldovane", n(d::CreateFont::Boldovane)},
      {"CreateFont.Italic", n(d::CreateFont::Italic)},
      {"DrawFont.fntColor", n(d::DrawFont::fntColor)},
      {"DrawFont.txtPosition", n(d::DrawFont::txtPosition)},
      {"SetMouseHide.cShow", n(d::SetMouseHide::cShow)},
      {"SetDebugMode.TrueFalse", n(d::SetDebugMode::TrueFalse)},
      {"MountArchive.MountPoint", s(d::MountArchive::MountPoint)},
      {"DrawRect.Filled", n(d::DrawRect::Filled)},
      {"HighScore_Create.FileName", s(d::HighScore_Create::FileName)},
      {"HighScore_Create.TopX", n(d::HighScore_Create::TopX)},
      {"HighScore_Create.additionalValues", n(d::HighScore_Create::additionalValues)},
      {"PAK_OpenPAK.FileName", s(d::PAK_OpenPAK::FileName)},
      {"PAK_OpenPAK.ShowDialog", n(d::PAK_OpenPAK::ShowDialog)},
      {"PAK_OpenPAK.Title", s(d::PAK_OpenPAK::Title)},
      {"PAK_OpenPAK.DialogOpenFolder", s(d::PAK_OpenPAK::DialogOpenFolder)},
      {"ShowOpenDialog.Title", s(d::ShowOpenDialog::Title)},
      {"ShowOpenDialog.openFolder", s(d::ShowOpenDialog::openFolder)},
      {"PAK_AddFile.FileRename", s(d::PAK_AddFile::FileRename)},
      {"PAK_AddFile.ErrorReportMsgBox", n(d::PAK_AddFile::ErrorReportMsgBox)},
      {"PAK_ExtractFile.DifferentFileName", s(d::PAK_ExtractFile::DifferentFileName)},
      {"PAK_ExtractFile.NotifyResult", n(d::PAK_ExtractFile::NotifyResult)},
      {"PAK_ExtractAll.FilesPath", s(d::PAK_ExtractAll::FilesPath)},
      {"FilesInFolder.sFolderPath", s(d::FilesInFolder::sFolderPath)},
      {"FilesInFolder.bWithSubFolders", n(d::FilesInFolder::bWithSubFolders)},
      {"FilesInFolder.bStripPath", n(d::FilesInFolder::bStripPath)},
      {"SetFPSLimit.intFPS", n(d::SetFPSLimit::intFPS)},
      {"INIRead.Decrypt", n(d::INIRead::Decrypt)},
      {"INIWrite.Encrypt", n(d::INIWrite::Encrypt)},
      {"SaveLog.logFile", s(d::SaveLog::logFile)},
      {"EnDeCode.bcode", n(d::EnDeCode::bcode)},
      {"GoToAngle.Speed", n(d::GoToAngle::Speed)},
      {"SetVolume.sndVolume", n(d::SetVolume::sndVolume)},
      {"PlayMP3.StartOver", n(d::PlayMP3::StartOver)},
      {"StopMP3.sndPause", n(d::StopMP3::sndPause)},
  };
  std::map<std::string, Value> listed;
  for (const auto& [iface, members] : Interfaces())
    for (const Member& m : members) {
      size_t optionalFrom = m.arguments.size() - m.defaults.size();
      // Starts at the first optional argument, so required ones get no entry. The key leaves out
      // the interface, so the same member and argument name in two interfaces would share one
      // entry, the later one winning.
      for (size_t a = optionalFrom; a < m.arguments.size(); ++a)
        listed[m.name + "." + m.arguments[a]] = Parse(m.defaults[a - optionalFrom]);
    }
  EXPECT_EQ(published, listed);
}
