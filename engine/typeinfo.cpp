// The type description each object hands out through IDispatch::GetTypeInfo, built from the same
// member table as late binding: a caller in another language learns every member's kind, vtable
// slot, parameter names, types and defaults from the library itself and calls the slots directly.
#include <algorithm>
#include <atomic>
#include <deque>
#include <new>
#include <vector>

#include "dispatch.h"
#include "dispatch_table.h"

namespace vantor::dispatch {
namespace {

struct RecordShape {
  const char* name;
  uint32_t size;
};
// Indexed directly by a RecordRef value, so the order here must follow that enumeration; the blank
// first entry keeps index 0 from naming a record.
constexpr RecordShape kRecords[] = {{"", 0}, {"RECT", sizeof(RECT)}, {"Mouse", sizeof(Mouse)}};

// One interface (the members of its table, listed flat: the IUnknown and IDispatch slots are
// not repeated) or one record (RECT, Mouse: a name and a size, for parameters that take one).
class TypeInfo final : public ITypeInfo {
 public:
  // Only a pointer to the table is kept, and Find and the name lookups read it later, so the table
  // must outlive this object.
  explicit TypeInfo(const Table& table) : table_(&table) {
    attr_.guid = table.iid;
    attr_.typekind = TKIND_INTERFACE;
    attr_.wTypeFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;
    attr_.cFuncs = static_cast<uint16_t>(table.members.size());
    // Starts from the seven inherited slots (three of IUnknown, four of IDispatch), which the flat
    // member list leaves out. Each member then raises it to its own end: with 8-byte pointers, a
    // last member at offset 80 gives 88. Taking the maximum makes the table's order irrelevant.
    size_t vft = 7 * sizeof(void*);
    for (const Member& m : table.members) {
      Describe(m);
      vft = std::max(vft, m.vtableOffset + sizeof(void*));
    }
    attr_.cbSizeVft = static_cast<uint16_t>(vft);
    Finish();
  }
  // table_ stays null here, so Find finds nothing and GetFuncDesc refuses every index, 0 included.
  explicit TypeInfo(RecordRef record) : record_(record) {
    attr_.typekind = TKIND_RECORD;
    attr_.cbSizeInstance = kRecords[record].size;
    Finish();
  }
  // The descriptions point into this object's own deques; a copy's pointers would still lead into
  // the source, and both destructors would clear the same default values.
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;
  ~TypeInfo() {
    // A default value can own memory, such as a string, that destroying the deque would not
    // release.
    for (PARAMDESCEX& d : defaults_) VariantClear(&d.varDefaultValue);
  }

  HRESULT QueryInterface(const IID& riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
      *ppv = static_cast<ITypeInfo*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The new count is kept in a local because no member may be read once the object is deleted.
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // The caller gets a borrowed pointer, not a copy, and must hold a reference to this object for
  // as long as it reads it. The same goes for GetFuncDesc.
  HRESULT GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_POINTER;
    *attr = &attr_;  // lives as long as this description
    return S_OK;
  }
  HRESULT GetFuncDesc(uint32_t index, FUNCDESC** desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (index >= funcs_.size()) return DISP_E_BADINDEX;
    *desc = &funcs_[index];
    return S_OK;
  }
  // Gives the member's name first, then its parameters in order, cut off at maxNames: with three
  // parameters and room for two, the caller gets the member and its first parameter, and count is
  // 2. The caller frees the strings.
  HRESULT GetNames(MEMBERID memid, BSTR* names, uint32_t maxNames, uint32_t* count) override {
    if (!names || !count) return E_POINTER;
    *count = 0;
    const Member* m = Find(memid);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    std::vector<const std::string*> all{&m->name};
    for (const Param& p : m->params) all.push_back(&p.name);
    for (uint32_t i = 0; i < all.size() && i < maxNames; ++i) {
      names[i] = SysAllocString(*all[i]);
      if (!names[i]) {
        // Frees the strings made so far, as a caller that sees a failure will not free them.
        for (uint32_t k = 0; k < i; ++k) SysFreeString(names[k]);
        return E_OUTOFMEMORY;
      }
      *count = i + 1;
    }
    return S_OK;
  }
  HRESULT GetIDsOfNames(char** names, uint32_t count, MEMBERID* ids) override {
    if (!table_) return DISP_E_UNKNOWNNAME;
    return dispatch::GetIDsOfNames(*table_, IID_NULL, names, count, ids);
  }
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) override {
    const char* text = nullptr;
    // MEMBERID_NIL asks about the type itself, which is the one name a record can give.
    if (memid == MEMBERID_NIL) {
      text = table_ ? table_->name : kRecords[record_].name;
    } else if (const Member* m = Find(memid)) {
      text = m->name.c_str();
    } else {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    if (name && !(*name = SysAllocString(text))) return E_OUTOFMEMORY;
    if (doc) *doc = nullptr;
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    // The check comes before the cast because the value becomes an index into kRecords. Each
    // successful call builds a new description, whose single reference belongs to the caller.
    if (ref != kRectRecord && ref != kMouseRecord) return TYPE_E_ELEMENTNOTFOUND;
    *info = new (std::nothrow) TypeInfo(static_cast<RecordRef>(ref));
    return *info ? S_OK : E_OUTOFMEMORY;
  }
  // What the getters handed out are parts of this object, so there is nothing to free before the
  // destructor runs.
  void ReleaseTypeAttr(TYPEATTR*) override {}
  void ReleaseFuncDesc(FUNCDESC*) override {}
  void ReleaseVarDesc(void*) override {}

  HRESULT GetTypeComp(void**) override { return E_NOTIMPL; }
  HRESULT GetVarDesc(uint32_t, void**) override { return E_NOTIMPL; }
  // attr_ counts no implemented interfaces, so no index can be found here.
  HRESULT GetRefTypeOfImplType(uint32_t, HREFTYPE*) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT GetImplTypeFlags(uint32_t, int32_t*) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT Invoke(void*, MEMBERID, uint16_t, DISPPARAMS*, VARIANT*, void*, uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, uint16_t*) override { return E_NOTIMPL; }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IUnknown*, const IID&, void**) override { return E_NOTIMPL; }
  HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetContainingTypeLib(void**, uint32_t*) override { return E_NOTIMPL; }

 private:
  // Returns the first match in table order, so where members share an id, as a property's getter
  // and setter may, the earlier one supplies the names.
  const Member* Find(MEMBERID memid) const {
    if (table_)
      for (const Member& m : table_->members)
        if (m.id == memid) return &m;
    return nullptr;
  }

  // The chain from `from` on: the first type in `out`, what it points to in nodes of our own.
  void Chain(const ParamType& type, size_t from, TYPEDESC& out) {
    // A chain of VT_PTR, VT_BSTR puts VT_PTR in the caller's descriptor and VT_BSTR in a new node
    // behind it. The length test ends the recursion at the last link.
    out.vt = type.chain[from];
    if (out.vt == VT_USERDEFINED) {
      // The record number doubles as the reference that a caller passes back to GetRefTypeInfo.
      out.hreftype = type.record;
    } else if ((out.vt == VT_PTR || out.vt == VT_SAFEARRAY) && from + 1 < type.length) {
      out.lptdesc = &nodes_.emplace_back();
      Chain(type, from + 1, *out.lptdesc);
    }
  }

  void Describe(const Member& m) {
    FUNCDESC f{};
    f.memid = m.id;
    f.funckind = FUNC_PUREVIRTUAL;
    // A plain cast, so the table's kinds must have the same numbers as INVOKEKIND.
    f.invkind = static_cast<INVOKEKIND>(m.kind);
    f.callconv = CC_STDCALL;
    f.cParams = static_cast<int16_t>(m.params.size());
    // A byte offset into the vtable, not a slot number: slot 10 with 8-byte pointers is 80.
    f.oVft = static_cast<int16_t>(m.vtableOffset);
    // The slot itself returns a status; the member's real result travels through the parameter
    // marked as the return value below.
    f.elemdescFunc.tdesc.vt = VT_HRESULT;
    // Added even for a member without parameters, so params_ and funcs_ keep the same index. It
    // gets its full size at once, so its elements do not move while they are filled.
    std::vector<ELEMDESC>& params = params_.emplace_back(m.params.size());
    for (size_t i = 0; i < m.params.size(); ++i) {
      const Param& p = m.params[i];
      ELEMDESC& e = params[i];
      Chain(p.type, 0, e.tdesc);
      if (p.info.result) {
        e.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
        continue;
      }
      // A pointer argument is marked both in and out, since the member may write through it.
      e.paramdesc.wParamFlags = PARAMFLAG_FIN | (e.tdesc.vt == VT_PTR ? PARAMFLAG_FOUT : 0);
      // Defaults cover only the inputs after the required ones. With 2 required and 4 inputs,
      // parameters 2 and 3 take values 0 and 1.
      if (i >= m.required && i < m.inputs) {
        PARAMDESCEX& d = defaults_.emplace_back();
        d.cBytes = sizeof(PARAMDESCEX);
        d.varDefaultValue = m.defaults.values[i - m.required].ToVariant();
        e.paramdesc.pparamdescex = &d;
        e.paramdesc.wParamFlags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
      }
    }
    funcs_.push_back(f);
  }

  // The parameter arrays are in place now; the descriptions point at them.
  void Finish() {
    for (size_t i = 0; i < funcs_.size(); ++i) funcs_[i].lprgelemdescParam = params_[i].data();
  }

  std::atomic<uint32_t> refs_{1};
  const Table* table_ = nullptr;
  RecordRef record_ = kNoRecord;
  TYPEATTR attr_{};
  std::vector<FUNCDESC> funcs_;
  std::deque<std::vector<ELEMDESC>> params_;
  std::deque<TYPEDESC> nodes_;  // deques: what they hold stays where it is as they grow
  std::deque<PARAMDESCEX> defaults_;
};

}  // namespace

// The handler covers both the object and the containers its constructor fills. It may write to
// info because the null test returns before anything can throw. On success the caller owns the
// first reference.
HRESULT NewTypeInfo(const Table& table, void** info) try {
  if (!info) return E_POINTER;
  *info = static_cast<ITypeInfo*>(new TypeInfo(table));
  return S_OK;
} catch (const std::bad_alloc&) {
  *info = nullptr;
  return E_OUTOFMEMORY;
}

}  // namespace vantor::dispatch
