// VariantChangeType: every numeric and text VARIANT, by value and by reference, into the types
// the engine's arguments take; number text read as decimal only.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <string>

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include "com.h"

namespace {

// The same value three ways: by value, by reference to a variable, and through a VARIANT reference.
struct Holder {
  // Owns whatever the copied VARIANT holds, such as a string. `inner` is a plain member copy that
  // shares the same string pointer, so the destructor clears `value` alone; clearing both would
  // free the string twice.
  VARIANT value;
  VARIANT inner;  // what the VT_VARIANT | VT_BYREF form points at
  explicit Holder(const VARIANT& v) : value(v), inner(v) {}
  ~Holder() { VariantClear(&value); }
  // The members of the VARIANT's value union start at one address, so the address of `llVal`
  // serves for whichever type `vt` names. The result borrows from this Holder and must not outlive
  // it.
  VARIANT ByRef() { return VariantByRef(value.vt, &value.llVal); }
  VARIANT ByVariantRef() { return VariantByRef(VT_VARIANT, &inner); }
};

// A failed conversion comes back as a marker text, so a comparison with the expected text fails
// visibly instead of reading an unset string.
std::string Text(const VARIANT& v) {
  VARIANT t;
  VariantInit(&t);
  if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return "<mismatch>";
  std::string s = BstrToString(t.bstrVal);
  VariantClear(&t);
  return s;
}

TEST(Coercion, EveryNumericAndTextSourceByValueAndByReference) {
  struct Row {
    VARIANT source;
    int32_t asI4;
    // Also gives the VT_R4 expectation, narrowed to float.
    double asR8;
    bool asBool;
    const char* asText;
  };
  VARIANT i1; VariantInit(&i1); i1.vt = VT_I1; i1.cVal = -7;
  VARIANT ui1; VariantInit(&ui1); ui1.vt = VT_UI1; ui1.bVal = 200;
  VARIANT ui4; VariantInit(&ui4); ui4.vt = VT_UI4; ui4.ulVal = 70000;
  // The division is done in 64 bits and leaves -5000000, which fits VT_I4 but not VT_I2.
  VARIANT i8; VariantInit(&i8); i8.vt = VT_I8; i8.llVal = -5000000000LL / 1000;
  // Currency is an integer scaled by 10000, so 25000 / 10000 = 2.5.
  VARIANT cy; VariantInit(&cy); cy.vt = VT_CY; cy.cyVal = 25000;  // 2.5
  // Halves round to the even neighbour on the way to an integer: 2.5 gives 2, 3.5 gives 4, -2.5
  // gives -2 and 0.5 gives 0. True counts as -1 in numbers. 1.1f is widened by a cast because its
  // double value is not 1.1, though its text is still "1.1".
  const Row rows[] = {
      {VariantFromI2(-12), -12, -12, true, "-12"},
      {VariantFromI4(123456), 123456, 123456, true, "123456"},
      {VariantFromR4(2.5f), 2, 2.5, true, "2.5"},
      {VariantFromR4(1.1f), 1, static_cast<double>(1.1f), true, "1.1"},
      {VariantFromR8(3.5), 4, 3.5, true, "3.5"},
      {VariantFromR8(-2.5), -2, -2.5, true, "-2.5"},
      {VariantFromR8(0), 0, 0, false, "0"},
      {VariantFromBool(true), -1, -1, true, "True"},
      {VariantFromBool(false), 0, 0, false, "False"},
      {VariantFromString("  42 "), 42, 42, true, "  42 "},
      {VariantFromString("-1.5e2"), -150, -150, true, "-1.5e2"},
      {VariantFromString("+.5"), 0, 0.5, true, "+.5"},
      {i1, -7, -7, true, "-7"},
      {ui1, 200, 200, true, "200"},
      {ui4, 70000, 70000, true, "70000"},
      {i8, -5000000, -5000000, true, "-5000000"},
      {cy, 2, 2.5, true, "2.5"},
  };
  for (const Row& row : rows) {
    // From here the Holder frees the row's string at the end of the pass, so the rows are not
    // cleared separately and a row's string cannot be used again later.
    Holder h(row.source);
    // All three forms borrow from `h`, so none of them is cleared.
    VARIANT forms[3] = {h.value, h.ByRef(), h.ByVariantRef()};
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE("vt " + std::to_string(row.source.vt) + " form " + std::to_string(f));
      VARIANT out;
      VariantInit(&out);
      ASSERT_EQ(VariantChangeType(&out, &forms[f], 0, VT_I4), S_OK);
      EXPECT_EQ(out.vt, VT_I4);
      EXPECT_EQ(out.lVal, row.asI4);
      ASSERT_EQ(VariantChangeType(&out, &forms[f], 0, VT_R8), S_OK);
      EXPECT_DOUBLE_EQ(out.dblVal, row.asR8);
      // Truth is taken from the unrounded value: "+.5" becomes 0 as VT_I4 but is still true.
      ASSERT_EQ(VariantChangeType(&out, &forms[f], 0, VT_BOOL), S_OK);
      EXPECT_EQ(out.boolVal, row.asBool ? VARIANT_TRUE : VARIANT_FALSE);
      EXPECT_EQ(Text(forms[f]), row.asText);
      ASSERT_EQ(VariantChangeType(&out, &forms[f], 0, VT_R4), S_OK);
      EXPECT_FLOAT_EQ(out.fltVal, static_cast<float>(row.asR8));
      HRESULT hr = VariantChangeType(&out, &forms[f], 0, VT_I2);
      // The rounded integer decides the 16-bit outcome: 123456, 70000 and -5000000 must overflow,
      // while 200 must come through unchanged.
      if (row.asI4 > 32767 || row.asI4 < -32768) {
        EXPECT_EQ(hr, DISP_E_OVERFLOW);
      } else {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(out.iVal, row.asI4);
      }
    }
  }
}

TEST(Coercion, NumberTextIsDecimalWithSignExponentAndSpacesOnly) {
  struct Good { const char* text; double value; };
  for (const Good& g : {Good{"12", 12}, Good{" -1.5 ", -1.5}, Good{"+3", 3}, Good{"1e3", 1000}, Good{"2.5E-1", 0.25},
                        Good{".5", 0.5}, Good{"5.", 5}, Good{"\t7\t", 7}, Good{"-0", 0}, Good{"1E+2", 100}}) {
    // -99 is none of the expected values, so a parser that returns true without writing its result
    // is caught.
    double d = -99;
    EXPECT_TRUE(ParseNumberText(g.text, &d)) << g.text;
    EXPECT_DOUBLE_EQ(d, g.value) << g.text;
  }
  // strtod would take "nan", "inf" and "0x10", so these guard against handing the text straight to
  // it. A tab may surround a number, as in the list above, but a newline may not.
  for (const char* bad : {"nan", "NaN", "inf", "-inf", "Infinity", "0x10", "0X1A", "", "   ", "1,5", "1e", "e5", "--1",
                          "1 2", "12abc", "+", ".", "1.2.3", "1e+", "\n1", "1_000"}) {
    double d = -99;
    EXPECT_FALSE(ParseNumberText(bad, &d)) << bad;
    // Text that is no number has to be a type mismatch for each numeric target; "inf" must not
    // turn into an overflow.
    VARIANT text = VariantFromString(bad), out;
    VariantInit(&out);
    for (VARTYPE vt : {VT_I2, VT_I4, VT_R4, VT_R8, VT_UI1})
      EXPECT_EQ(VariantChangeType(&out, &text, 0, vt), DISP_E_TYPEMISMATCH) << bad << " to " << vt;
    VariantClear(&text);
  }
}

// A locale whose decimal point is a comma, compiled into a private folder by localedef: no
// machine needs one installed for the number parsing to be tried under it.
class CommaLocale {
 public:
  // Writes a locale source, compiles it, points LOCPATH at the folder and only then switches
  // LC_NUMERIC. A failed step is not reported here; it shows as active() being false.
  CommaLocale() {
    char dir[] = "/tmp/kv-locale-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    const std::string source = dir_ + "/comma";
    if (FILE* f = std::fopen(source.c_str(), "w")) {
      std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
      std::fclose(f);
    }
    // Categories left out are only warned about; -c writes the locale anyway.
    const std::string out = dir_ + "/xx_COMMA";
    // The output name contains a slash, which makes localedef write a folder there instead of
    // adding to the system's locale archive.
    const char* argv[] = {"localedef", "-c", "-i", source.c_str(), "-f", "ANSI_X3.4-1968", out.c_str(), nullptr};
    pid_t pid;
    // The exit status is not examined, since the setlocale call below shows whether a usable
    // locale came out.
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
    }
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    const char* old = std::getenv("LOCPATH");
    if (old) oldLocPath_ = old;
    hadLocPath_ = old != nullptr;
    setenv("LOCPATH", dir_.c_str(), 1);
    // setlocale may reuse its returned string on the next call, so the name is copied before the
    // switch.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = numeric ? numeric : "C";
    active_ = std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
    // The flag tells a variable that was unset from one that was set but empty.
    if (hadLocPath_) setenv("LOCPATH", oldLocPath_.c_str(), 1); else unsetenv("LOCPATH");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool active() const { return active_; }

 private:
  std::string dir_, saved_, oldLocPath_;
  bool hadLocPath_ = false, active_ = false;
};

TEST(Coercion, TextReadsTheSameUnderACommaLocale) {
  CommaLocale comma;
  ASSERT_TRUE(comma.active()) << "localedef (libc-bin, with the locales package) could not make a comma locale";
  char printed[16];
  // Proves that the C library really prints a comma now; without this the checks below could pass
  // under an ordinary locale and show nothing.
  std::snprintf(printed, sizeof printed, "%.2f", 1.25);
  ASSERT_STREQ(printed, "1,25") << "the C library does not use the comma locale";
  double d = 0;
  EXPECT_TRUE(ParseNumberText("1.25", &d));
  EXPECT_DOUBLE_EQ(d, 1.25);
  // The comma stays refused even where the locale makes it the decimal point.
  EXPECT_FALSE(ParseNumberText("1,25", &d));
  VARIANT r = VariantFromR8(0.5);
  // Covers the other direction: number to text must keep the point too.
  EXPECT_EQ(Text(r), "0.5");
  VARIANT text = VariantFromString("2.5"), out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_R4), S_OK);
  EXPECT_FLOAT_EQ(out.fltVal, 2.5f);
  VariantClear(&text);
}

TEST(Coercion, OverflowEmptyNullAndBooleanText) {
  struct Row { VARIANT source; VARTYPE to; HRESULT hr; };
  VARIANT null; VariantInit(&null); null.vt = VT_NULL;
  VARIANT empty; VariantInit(&empty);
  VARIANT badRef; VariantInit(&badRef); badRef.vt = VT_I4 | VT_BYREF;  // a reference to nothing
  // Out of range and not convertible are separate results. "1e999" is well-formed but too big for
  // a double, so it overflows, as does NaN to an integer; "yes" is a mismatch. "True" reads as a
  // boolean but not as a number, and an empty VARIANT converts where a null one does not.
  Row rows[] = {
      {VariantFromI4(40000), VT_I2, DISP_E_OVERFLOW},
      {VariantFromR8(-32768.5), VT_I2, S_OK},  // rounds to the even -32768
      {VariantFromR8(1e39), VT_R4, DISP_E_OVERFLOW},
      {VariantFromI4(256), VT_UI1, DISP_E_OVERFLOW},
      {VariantFromR8(NAN), VT_I4, DISP_E_OVERFLOW},
      {VariantFromString("1e999"), VT_R8, DISP_E_OVERFLOW},
      {VariantFromString("true"), VT_BOOL, S_OK},
      {VariantFromString("yes"), VT_BOOL, DISP_E_TYPEMISMATCH},
      {VariantFromString("True"), VT_I4, DISP_E_TYPEMISMATCH},
      {null, VT_I4, DISP_E_TYPEMISMATCH},
      {empty, VT_I4, S_OK},
      {badRef, VT_I4, DISP_E_TYPEMISMATCH},
  };
  // Taken by non-const reference because each source is cleared once its check is done.
  for (Row& row : rows) {
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &row.source, 0, row.to), row.hr) << "vt " << row.source.vt << " to " << row.to;
    VariantClear(&out);
    VariantClear(&row.source);
  }
  VARIANT e;
  VariantInit(&e);
  // Empty converts to a zero-length text rather than failing, which would give the "<mismatch>"
  // marker.
  EXPECT_EQ(Text(e), "");
}

}  // namespace
