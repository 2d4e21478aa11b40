"""What an object of the library says of itself (IDispatch::GetTypeInfo): its interface's name and
every member's kind, vtable slot, parameter names, types and defaults."""
import ctypes as C

from . import _abi

NO_DEFAULT = object()


class ParamSpec:
    """One parameter. `chain` is its type outermost first: (VT_PTR, VT_R4) is a float passed by
    pointer; `record` names the record a VT_USERDEFINED stands for."""

    def __init__(self, name, chain, record, flags, default):
        self.name, self.chain, self.record, self.flags, self.default = name, chain, record, flags, default

    @property
    def is_result(self):
        return bool(self.flags & _abi.PARAMFLAG_FRETVAL)

    @property
    def by_pointer(self):
        return self.chain[0] == _abi.VT_PTR

    @property
    def base(self):
        """The type behind one level of pointer."""
        return self.chain[1] if self.by_pointer and len(self.chain) > 1 else self.chain[0]

    @property
    def optional(self):
        return self.default is not NO_DEFAULT

    def __repr__(self):
        return "<param %s %s>" % (self.name, self.chain)


class MemberSpec:
    """One member: `kind` 1 method, 2 property read, 4 property write; `offset` is its slot's byte
    offset in the vtable."""

    def __init__(self, name, kind, memid, offset, params):
        self.name, self.kind, self.memid, self.offset, self.params = name, kind, memid, offset, params

    @property
    def inputs(self):
        return [p for p in self.params if not p.is_result]

    @property
    def result(self):
        found = [p for p in self.params if p.is_result]
        return found[0] if found else None

    def __repr__(self):
        return "<member %s kind %d at %d>" % (self.name, self.kind, self.offset)


def _call(ptr, index, *types):
    return _abi.slot(ptr, index, _abi.HRESULT, *types)


def _name(info, memid):
    text = C.c_void_p()
    hr = _call(info, 12, C.c_int32, C.POINTER(C.c_void_p), C.c_void_p, C.c_void_p, C.c_void_p)(
        memid, C.byref(text), None, None, None)
    if hr < 0:
        return None
    try:
        return _abi.bstr_read(text.value)
    finally:
        _abi.bstr_free(text.value)


def _names(info, memid, count):
    names = (C.c_void_p * count)()
    got = C.c_uint32()
    hr = _call(info, 7, C.c_int32, C.POINTER(C.c_void_p), C.c_uint32, C.POINTER(C.c_uint32))(
        memid, names, count, C.byref(got))
    if hr < 0:
        return []
    out = [_abi.bstr_read(names[i]) for i in range(got.value)]
    for i in range(got.value):
        _abi.bstr_free(names[i])
    return out


def _record(info, href, cache):
    if href not in cache:
        ref = C.c_void_p()
        hr = _call(info, 14, C.c_uint32, C.POINTER(C.c_void_p))(href, C.byref(ref))
        cache[href] = None
        if hr >= 0 and ref.value:
            cache[href] = _name(ref.value, _abi.MEMBERID_NIL)
            _abi.release(ref.value)
    return cache[href]


def _default(v):
    """A default value as the description holds it (the VARIANT stays the description's)."""
    if v.vt == _abi.VT_BOOL:
        return v.v.boolVal != 0
    if v.vt == _abi.VT_BSTR:
        return _abi.bstr_read(v.v.ptr)
    if v.vt == _abi.VT_I4:
        return v.v.lVal
    if v.vt == _abi.VT_R8:
        return v.v.dblVal
    return NO_DEFAULT


def _param(info, element, name, records):
    chain = []
    desc = element.tdesc
    record = None
    while True:
        chain.append(desc.vt)
        if desc.vt == _abi.VT_USERDEFINED:
            record = _record(info, desc.ref or 0, records)
            break
        if desc.vt not in (_abi.VT_PTR, _abi.VT_SAFEARRAY) or not desc.ref:
            break
        desc = _abi.TYPEDESC.from_address(desc.ref)
    default = NO_DEFAULT
    if element.wParamFlags & _abi.PARAMFLAG_FHASDEFAULT and element.pparamdescex:
        default = _default(element.pparamdescex.contents.varDefaultValue)
    return ParamSpec(name, tuple(chain), record, element.wParamFlags, default)


def describe(ptr):
    """(interface name, [MemberSpec]) of an object, or None when it gives no description."""
    count = C.c_uint32()
    if _call(ptr, 3, C.POINTER(C.c_uint32))(C.byref(count)) < 0 or count.value < 1:
        return None
    info = C.c_void_p()
    if _call(ptr, 4, C.c_uint32, C.c_uint32, C.POINTER(C.c_void_p))(0, 0, C.byref(info)) < 0 or not info.value:
        return None
    info = info.value
    try:
        attr = C.POINTER(_abi.TYPEATTR)()
        if _call(info, 3, C.POINTER(C.POINTER(_abi.TYPEATTR)))(C.byref(attr)) < 0:
            return None
        functions = attr.contents.cFuncs
        _abi.slot(info, 19, None, C.POINTER(_abi.TYPEATTR))(attr)
        members, records = [], {}
        get_func = _call(info, 5, C.c_uint32, C.POINTER(C.POINTER(_abi.FUNCDESC)))
        release_func = _abi.slot(info, 20, None, C.POINTER(_abi.FUNCDESC))
        for i in range(functions):
            desc = C.POINTER(_abi.FUNCDESC)()
            if get_func(i, C.byref(desc)) < 0:
                return None
            try:
                f = desc.contents
                names = _names(info, f.memid, f.cParams + 1)
                if not names:
                    return None
                params = []
                for k in range(f.cParams):
                    pname = names[k + 1] if k + 1 < len(names) and f.invkind != _abi.DISPATCH_PROPERTYPUT else "value"
                    params.append(_param(info, f.lprgelemdescParam[k], pname, records))
                members.append(MemberSpec(names[0], f.invkind, f.memid, f.oVft, params))
            finally:
                release_func(desc)
        return _name(info, _abi.MEMBERID_NIL), members
    finally:
        _abi.release(info)
