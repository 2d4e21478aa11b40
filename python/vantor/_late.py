"""Late binding: members called by name through IDispatch (GetIDsOfNames, then Invoke) with
VARIANT arguments. Used for members the library does not describe and by `vantor.by_name`."""
import ctypes as C

from . import _abi
from ._abi import RECT, Mouse
from ._values import Ref, Texture
from .errors import error


def store(value, target, keep, refs):
    """Writes `value` into the VARIANT `target`; `keep` collects what must outlive the call and
    `refs` the (Ref, inner VARIANT) pairs to read back."""
    if value is None:  # left out
        target.vt = _abi.VT_ERROR
        target.v.scode = _abi.DISP_E_PARAMNOTFOUND
    elif isinstance(value, Ref):
        inner = _abi.VARIANT()  # a Ref to None holds nothing yet (VT_EMPTY)
        if value.value is not None:
            store(value.value, inner, keep, refs)
        keep.append(inner)
        refs.append((value, inner))
        target.vt = _abi.VT_VARIANT | _abi.VT_BYREF
        target.v.ptr = C.addressof(inner)
    elif isinstance(value, bool):
        target.vt = _abi.VT_BOOL
        target.v.boolVal = -1 if value else 0
    elif isinstance(value, int):
        if -2**31 <= value < 2**31:
            target.vt = _abi.VT_I4
            target.v.lVal = value
        else:
            target.vt = _abi.VT_R8
            target.v.dblVal = float(value)
    elif isinstance(value, float):
        target.vt = _abi.VT_R8
        target.v.dblVal = value
    elif isinstance(value, (str, bytes)):
        target.vt = _abi.VT_BSTR
        target.v.ptr = _abi.bstr_alloc(value)
    elif isinstance(value, Texture):
        target.vt = _abi.VT_UNKNOWN
        target.v.ptr = value._ptr
        if value._ptr:
            _abi.add_ref(value._ptr)  # the VARIANT owns one reference, dropped when cleared
    elif isinstance(value, (RECT, Mouse)):
        target.vt = _abi.VT_RECORD
        target.v.ptr = C.addressof(value)
        keep.append(value)
    elif isinstance(value, (list, tuple)):
        sa = _abi.array_create(_abi.VT_VARIANT, len(value))
        target.vt = _abi.VT_ARRAY | _abi.VT_VARIANT
        target.v.ptr = sa
        data = _abi.SAFEARRAY.from_address(sa).pvData
        for i, item in enumerate(value):
            store(item, _abi.VARIANT.from_address(data + i * C.sizeof(_abi.VARIANT)), keep, refs)
    else:
        raise TypeError("a %s cannot be passed to the engine" % type(value).__name__)


_SIMPLE = {_abi.VT_I2: "iVal", _abi.VT_I4: "lVal", _abi.VT_INT: "lVal", _abi.VT_I1: "cVal", _abi.VT_UI1: "bVal",
           _abi.VT_UI2: "uiVal", _abi.VT_UI4: "ulVal", _abi.VT_UINT: "ulVal", _abi.VT_I8: "llVal",
           _abi.VT_UI8: "ullVal", _abi.VT_R4: "fltVal", _abi.VT_R8: "dblVal", _abi.VT_ERROR: "scode"}


def array_items(sa):
    """The items of an array the caller owns (they are moved out; the array is left for the caller
    to destroy)."""
    if not sa:
        return []
    head = _abi.SAFEARRAY.from_address(sa)
    et = _abi.array_element_type(sa)
    items = []
    for i in range(head.cElements if head.pvData else 0):
        at = head.pvData + i * head.cbElements
        if et == _abi.VT_BSTR:
            items.append(_abi.bstr_read(C.c_void_p.from_address(at).value))
        elif et == _abi.VT_VARIANT:
            element = _abi.VARIANT()
            C.memmove(C.addressof(element), at, C.sizeof(_abi.VARIANT))
            C.memset(at, 0, C.sizeof(_abi.VARIANT))
            items.append(take(element))
        else:
            scalar = _abi.VARIANT()
            scalar.vt = et
            C.memmove(C.addressof(scalar.v), at, head.cbElements)
            items.append(take(scalar))
    return items


def take(v):
    """The Python value of a VARIANT, which is cleared (what it owned now belongs to the result)."""
    vt = v.vt
    try:
        if vt & _abi.VT_BYREF:
            return None
        if vt & _abi.VT_ARRAY:
            return array_items(v.v.ptr)
        if vt in (_abi.VT_EMPTY, _abi.VT_NULL):
            return None
        if vt == _abi.VT_BOOL:
            return v.v.boolVal != 0
        if vt == _abi.VT_BSTR:
            return _abi.bstr_read(v.v.ptr)
        if vt in (_abi.VT_UNKNOWN, _abi.VT_DISPATCH):
            ptr, v.v.ptr = v.v.ptr, None
            return Texture(ptr) if ptr else None
        if vt in _SIMPLE:
            return getattr(v.v, _SIMPLE[vt])
        if vt == _abi.VT_CY:
            return v.v.llVal / 10000.0
        raise TypeError("the engine answered a value of type %d" % vt)
    finally:
        _abi.variant_clear(v)


def dispids(ptr, cache, member, arguments=()):
    """The dispatch ids of a member and of named arguments (cached in `cache`)."""
    key = (member.lower(),) + tuple(a.lower() for a in arguments)
    known = cache.get(key)
    if known is not None:
        return known
    names = [member] + list(arguments)
    encoded = [n.encode("utf-8") for n in names]
    array = (C.c_char_p * len(names))(*encoded)
    ids = (C.c_int32 * len(names))()
    get_ids = _abi.slot(ptr, 5, _abi.HRESULT, C.POINTER(_abi.GUID), C.POINTER(C.c_char_p), C.c_uint32,
                        C.c_uint32, C.POINTER(C.c_int32))
    hr = get_ids(C.byref(_abi.IID_NULL), array, len(names), 0, ids)
    if hr == _abi.DISP_E_UNKNOWNNAME:
        unknown = [n for n, i in zip(names, ids) if i == -1] or names
        if ids[0] == -1:
            raise AttributeError("no member %s" % member)
        raise TypeError("%s has no argument %s" % (member, ", ".join(unknown)))
    if hr < 0:
        raise error(hr, member)
    cache[key] = list(ids)
    return cache[key]


def invoke(ptr, cache, member, flags, args, named, arg_names=None):
    """Calls `member` by name. A failed argument is reported by its position among `args` and
    `named` as the caller wrote them, and by its name when `arg_names` (the member's argument
    names in order) is given."""
    ids = dispids(ptr, cache, member, tuple(named))
    keep, refs = [], []
    count = len(args) + len(named)
    variants = (_abi.VARIANT * max(count, 1))()
    named_ids = (C.c_int32 * max(len(named) + (1 if flags & _abi.DISPATCH_PROPERTYPUT else 0), 1))()
    try:
        # Named arguments first, then the positional ones last to first.
        for i, value in enumerate(named.values()):
            store(value, variants[i], keep, refs)
            named_ids[i] = ids[1 + i]
        for i, value in enumerate(args):
            store(value, variants[count - 1 - i], keep, refs)
        params = _abi.DISPPARAMS(C.cast(variants, C.POINTER(_abi.VARIANT)), None, count, len(named))
        if flags & _abi.DISPATCH_PROPERTYPUT:
            named_ids[0] = _abi.DISPID_PROPERTYPUT
            params.cNamedArgs = 1
        if params.cNamedArgs:
            params.rgdispidNamedArgs = C.cast(named_ids, C.POINTER(C.c_int32))
        result = _abi.VARIANT()
        arg_err = C.c_uint32(0xFFFFFFFF)
        call = _abi.slot(ptr, 6, _abi.HRESULT, C.c_int32, C.POINTER(_abi.GUID), C.c_uint32, C.c_uint16,
                         C.POINTER(_abi.DISPPARAMS), C.POINTER(_abi.VARIANT), C.c_void_p, C.POINTER(C.c_uint32))
        hr = call(ids[0], C.byref(_abi.IID_NULL), 0, flags, C.byref(params), C.byref(result), None,
                  C.byref(arg_err))
        if hr < 0:
            _abi.variant_clear(result)
            position = name = None
            if arg_err.value < count:
                index = arg_err.value
                if index < len(named):  # a named argument: where it stands in the member's list
                    name = list(named)[index]
                    position = ids[1 + index] + 1
                else:  # positional ones are counted from the end of rgvarg
                    position = count - index
                    if arg_names and position <= len(arg_names):
                        name = arg_names[position - 1]
                if flags & _abi.DISPATCH_PROPERTYPUT:
                    position, name = None, None
            raise error(hr, member, position, name)
        for ref, inner in refs:
            if isinstance(ref.value, (RECT, Mouse)) and inner.vt == _abi.VT_RECORD:
                continue  # filled in place
            ref.value = take(inner)
        return take(result)
    finally:
        for i in range(count):
            v = variants[i]
            if v.vt == _abi.VT_VARIANT | _abi.VT_BYREF:
                for ref, inner in refs:  # an in-out value not read back (the call failed)
                    if C.addressof(inner) == v.v.ptr and inner.vt != _abi.VT_RECORD:
                        _abi.variant_clear(inner)
            if v.vt != _abi.VT_RECORD:
                _abi.variant_clear(v)
