// Files, folders, web and log helpers.
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>

#include "atomic_file.h"
#include "extra/file_utils.h"
#include "extra/object.h"
#include "numeric.h"
#include "pak.h"
#include "system.h"
#include "variant_check.h"

extern char** environ;

namespace vantor {
namespace {

constexpr HRESULT CTL_E_SUBSCRIPTOUTOFRANGE = static_cast<HRESULT>(0x800A0009u);

const VARIANT* Unref(const VARIANT* v) {
  return (v && v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) ? v->pvarVal : v;
}

// ---- AddItem2Array1D

char* ElementAt(SAFEARRAY* sa, uint32_t i) { return static_cast<char*>(sa->pvData) + static_cast<size_t>(i) * sa->cbElements; }

bool HoldsEmptyValue(SAFEARRAY* sa, VARTYPE vt, uint32_t i) {
  const char* at = ElementAt(sa, i);
  switch (vt) {
    case VT_I2: return *reinterpret_cast<const int16_t*>(at) == 0;
    case VT_I4: return *reinterpret_cast<const int32_t*>(at) == 0;
    case VT_R4: return *reinterpret_cast<const float*>(at) == 0;
    case VT_R8: return *reinterpret_cast<const double*>(at) == 0;
    case VT_UI1: return *reinterpret_cast<const uint8_t*>(at) == 0;
    case VT_BOOL: return *reinterpret_cast<const VARIANT_BOOL*>(at) == 0;
    case VT_BSTR: return SysStringLen(*reinterpret_cast<BSTR const*>(at)) == 0;
    case VT_VARIANT: return reinterpret_cast<const VARIANT*>(at)->vt == VT_EMPTY;
    default: return false;
  }
}

// The value converted to the array's element type, ready to be stored; an error status when it
// does not convert (text that is no number) or does not fit.
struct Element {
  VARIANT v;  // the converted value, of the element type (VT_VARIANT: any)
};

HRESULT Convert(const VARIANT& in, VARTYPE vt, Element* out) {
  VariantInit(&out->v);
  const VARIANT* value = Unref(&in);
  if (vt == VT_VARIANT) return VariantCopy(&out->v, value);
  if (vt == VT_BSTR) {
    std::string s;
    if (!VariantToString(*value, &s)) return CTL_E_TYPEMISMATCH;
    out->v = VariantFromString(s);
    return S_OK;
  }
  double d;
  if (!VariantToDouble(*value, &d)) return CTL_E_TYPEMISMATCH;
  switch (vt) {
    case VT_BOOL: out->v = VariantFromBool(d != 0); return S_OK;
    case VT_R8: out->v = VariantFromR8(d); return S_OK;
    case VT_R4:
      if (std::fabs(d) > 3.402823466e38) return CTL_E_OVERFLOW;
      out->v = VariantFromR4(static_cast<float>(d));
      return S_OK;
    default: break;
  }
  double r = RoundEven(d);
  if (vt == VT_I2 && r >= -32768 && r <= 32767) { out->v = VariantFromI2(static_cast<int16_t>(r)); return S_OK; }
  if (vt == VT_I4 && r >= -2147483648.0 && r <= 2147483647.0) { out->v = VariantFromI4(static_cast<int32_t>(r)); return S_OK; }
  if (vt == VT_UI1 && r >= 0 && r <= 255) { out->v.vt = VT_UI1; out->v.bVal = static_cast<uint8_t>(r); return S_OK; }
  if (vt == VT_I2 || vt == VT_I4 || vt == VT_UI1) return CTL_E_OVERFLOW;
  return CTL_E_TYPEMISMATCH;
}

// Moves the converted value into element i (which holds nothing to free after a redim, or the
// old value, freed here).
void Store(SAFEARRAY* sa, VARTYPE vt, uint32_t i, Element& e) {
  char* at = ElementAt(sa, i);
  switch (vt) {
    case VT_BSTR:
      SysFreeString(*reinterpret_cast<BSTR*>(at));
      *reinterpret_cast<BSTR*>(at) = e.v.bstrVal;
      break;
    case VT_VARIANT:
      VariantClear(reinterpret_cast<VARIANT*>(at));
      *reinterpret_cast<VARIANT*>(at) = e.v;
      break;
    case VT_I2: *reinterpret_cast<int16_t*>(at) = e.v.iVal; break;
    case VT_I4: *reinterpret_cast<int32_t*>(at) = e.v.lVal; break;
    case VT_R4: *reinterpret_cast<float*>(at) = e.v.fltVal; break;
    case VT_R8: *reinterpret_cast<double*>(at) = e.v.dblVal; break;
    case VT_UI1: *reinterpret_cast<uint8_t*>(at) = e.v.bVal; break;
    case VT_BOOL: *reinterpret_cast<VARIANT_BOOL*>(at) = e.v.boolVal; break;
    default: VariantClear(&e.v); return;
  }
  VariantInit(&e.v);  // ownership moved into the array
}

// ---- DownloadFile

size_t WriteBody(char* data, size_t size, size_t count, void* file) {
  auto* f = static_cast<sys::AtomicFile*>(file);
  return f->Write(data, size * count) ? size * count : 0;
}

bool Download(const std::string& url, const std::string& target) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  sys::AtomicFile file(target);
  if (!file.Open()) return false;  // the target's folder must exist
  CURL* c = curl_easy_init();
  if (!c) return false;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);  // an HTTP error page is no download
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a stalled transfer ends after a minute
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &file);
  CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK) return false;  // the temporary file goes with `file`
  return file.Commit();
}

}  // namespace

HRESULT ExtraObject::FilesInFolder(BSTR sFolderPath, VARIANT_BOOL* bWithSubFolders, VARIANT_BOOL* bStripPath,
                                   SAFEARRAY** result) {
  if (!result) return E_POINTER;
  bool withSub = bWithSubFolders && *bWithSubFolders;
  bool strip = bStripPath ? *bStripPath != 0 : true;
  std::string path = BstrToString(sFolderPath);
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  std::string base = AppFile(path);
  if (base.empty() || base.back() != '/') base += '/';

  std::vector<std::string> items = ListFolderFiles(base, withSub);
  if (strip)
    for (auto& item : items) item = pak::FileNameOnly(item);
  // A list built this way starts as one empty element, which the first name replaces.
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, static_cast<uint32_t>(std::max<size_t>(items.size(), 1)));
  if (!sa) return E_OUTOFMEMORY;
  auto* texts = static_cast<BSTR*>(sa->pvData);
  texts[0] = SysAllocString("");
  for (size_t i = 0; i < items.size(); ++i) {
    SysFreeString(texts[i]);
    texts[i] = SysAllocString(items[i]);
  }
  *result = sa;
  return S_OK;
}

HRESULT ExtraObject::AddItem2Array1D(VARIANT* VarArray, VARIANT VarValue) {
  if (!VarArray) return E_POINTER;
  if (FAILED(VariantValid(VarArray)) || FAILED(VariantValid(&VarValue))) return CTL_E_TYPEMISMATCH;
  VARIANT* holder = VarArray->vt == (VT_VARIANT | VT_BYREF) ? VarArray->pvarVal : VarArray;
  if (!holder || !(holder->vt & VT_ARRAY)) return CTL_E_TYPEMISMATCH;
  SAFEARRAY* sa = (holder->vt & VT_BYREF) ? *static_cast<SAFEARRAY**>(holder->byref) : holder->parray;
  if (!sa || sa->cDims != 1) return CTL_E_SUBSCRIPTOUTOFRANGE;
  VARTYPE vt = SafeArrayElementType(sa);
  if (VarTypeSize(vt) == 0) return CTL_E_TYPEMISMATCH;

  Element e;
  HRESULT hr = Convert(VarValue, vt, &e);
  if (FAILED(hr)) return hr;  // the array is left as it was

  uint32_t count = sa->rgsabound[0].cElements;
  uint32_t at;
  if (count == 0 || HoldsEmptyValue(sa, vt, 0)) {
    // Only the empty start element: the list is cut to it and the value takes its place.
    hr = SafeArrayRedim(sa, 1);
    sa->rgsabound[0].lLbound = 0;
    at = 0;
  } else {
    hr = SafeArrayRedim(sa, count + 1);
    at = count;
  }
  if (FAILED(hr)) {
    VariantClear(&e.v);
    return hr;
  }
  Store(sa, vt, at, e);
  return S_OK;
}

HRESULT ExtraObject::GetFileExt(BSTR FileName, BSTR* result) {
  if (!result) return E_POINTER;
  *result = SysAllocString(pak::FileExtLower(BstrView(FileName)));
  return S_OK;
}

HRESULT ExtraObject::GetFileShortName(BSTR FilePathName, BSTR* result) {
  if (!result) return E_POINTER;
  *result = SysAllocString(pak::FileNameOnly(BstrView(FilePathName)));
  return S_OK;
}

HRESULT ExtraObject::OpenWebsite(BSTR* FullLink, VARIANT* result) {
  if (result) VariantInit(result);
  std::string link = FullLink ? BstrToString(*FullLink) : std::string();
  // Something that starts with '-' would be read as an option of the opener, not a link.
  if (link.empty() || link.front() == '-' || link.find('\0') != std::string::npos) return S_OK;
  // The link is one argument of xdg-open, started without a shell. A middle process starts it
  // and ends at once, so the opener (and the browser it may become) belongs to no one here and
  // nothing waits for it.
  char opener[] = "xdg-open";
  char* argv[] = {opener, link.data(), nullptr};
  pid_t middle = fork();
  if (middle == 0) {
    pid_t pid;
    int rc = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    _exit(rc == 0 ? 0 : 127);
  }
  if (middle > 0) {
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return S_OK;
}

HRESULT ExtraObject::DownloadFile(BSTR URL, BSTR LocalFolder_Filename, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  std::string name = BstrToString(LocalFolder_Filename);
  // Always under the application folder (or the user's files), whatever the name looks like.
  std::string target = sys::NativePath(Module().AppPath + "/" + name);
  if (UserFilesInUse()) {
    std::string inside = sys::NativePath(name);
    inside.erase(0, inside.find_first_not_of('/'));
    if (!inside.empty()) target = AppWriteFile(inside, false);
  }
  std::string url = BstrToString(URL);
  *result = VBool(!name.empty() && !url.empty() && Download(url, target));
  return S_OK;
}

HRESULT ExtraObject::IsOnline(VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  std::string v4, v6;
  sys::ReadFileBytes("/proc/net/route", v4);
  sys::ReadFileBytes("/proc/net/ipv6_route", v6);
  std::vector<std::string> routed = DefaultRouteInterfaces(v4, v6);
  bool online = false;
  ifaddrs* list = nullptr;
  if (!routed.empty() && getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a && !online; a = a->ifa_next) {
      unsigned flags = a->ifa_flags;
      if (!a->ifa_name || (flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
      online = std::find(routed.begin(), routed.end(), a->ifa_name) != routed.end();
    }
    freeifaddrs(list);
  }
  *result = VBool(online);
  return S_OK;
}

HRESULT ExtraObject::SaveLog(BSTR* vText, BSTR* logFile) {
  WriteLog(vText ? BstrView(*vText) : std::string_view(), logFile ? BstrView(*logFile) : std::string_view());
  return S_OK;
}

HRESULT ExtraObject::FileExists(BSTR* FilePath, VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VBool(FileExistsInApp(FilePath ? BstrView(*FilePath) : std::string_view()));
  return S_OK;
}

}  // namespace vantor
