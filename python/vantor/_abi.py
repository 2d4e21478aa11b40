"""The engine's binary interface as ctypes sees it: GUIDs, BSTR text, the 24-byte VARIANT,
one-dimensional SAFEARRAYs, the records RECT and Mouse, and calls through interface slots.

Text and arrays that cross the interface are allocated with the C library's malloc and freed
with its free, as the library itself does, so either side may free what the other made.
"""
import ctypes as C
import struct

HRESULT = C.c_int32

S_OK = 0
E_NOINTERFACE = -2147467262  # 0x80004002
E_OUTOFMEMORY = -2147024882  # 0x8007000E
DISP_E_UNKNOWNNAME = -2147352570  # 0x80020006
DISP_E_MEMBERNOTFOUND = -2147352573  # 0x80020003
DISP_E_PARAMNOTFOUND = -2147352572  # 0x80020004

DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4
DISPID_PROPERTYPUT = -3

VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_BSTR = 0, 1, 2, 3, 4, 5, 6, 8
VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN = 9, 10, 11, 12, 13
VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT = 16, 17, 18, 19, 20, 21, 22, 23
VT_RECORD, VT_ARRAY, VT_BYREF = 36, 0x2000, 0x4000
VT_HRESULT, VT_PTR, VT_SAFEARRAY, VT_USERDEFINED = 25, 26, 27, 29  # in type descriptions

PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FRETVAL, PARAMFLAG_FOPT, PARAMFLAG_FHASDEFAULT = 0x1, 0x2, 0x8, 0x10, 0x20
MEMBERID_NIL = -1

FADF_HAVEVARTYPE, FADF_BSTR, FADF_VARIANT = 0x0080, 0x0100, 0x0800


def hresult_text(hr):
    return "0x%08X" % (hr & 0xFFFFFFFF)


class GUID(C.Structure):
    _fields_ = [("Data1", C.c_uint32), ("Data2", C.c_uint16), ("Data3", C.c_uint16), ("Data4", C.c_uint8 * 8)]

    @classmethod
    def parse(cls, text):
        h = text.strip("{}").replace("-", "")
        g = cls(int(h[0:8], 16), int(h[8:12], 16), int(h[12:16], 16))
        for i in range(8):
            g.Data4[i] = int(h[16 + 2 * i:18 + 2 * i], 16)
        return g


IID_NULL = GUID()
IID_IUnknown = GUID.parse("{00000000-0000-0000-C000-000000000046}")
IID_IDispatch = GUID.parse("{00020400-0000-0000-C000-000000000046}")
IID_IClassFactory = GUID.parse("{00000001-0000-0000-C000-000000000046}")


class RECT(C.Structure):
    """A rectangle: left, top, right, bottom (right and bottom exclusive)."""
    _fields_ = [("left", C.c_int32), ("top", C.c_int32), ("right", C.c_int32), ("bottom", C.c_int32)]

    def __repr__(self):
        return "RECT(%d, %d, %d, %d)" % (self.left, self.top, self.right, self.bottom)


class Mouse(C.Structure):
    """The mouse as GetMouseState fills it. Flags are -1 (true) or 0."""
    _fields_ = [("X", C.c_int32), ("Y", C.c_int32), ("Wheel", C.c_int32)] + [
        (name, C.c_int16) for name in ("B1Down", "B1Up", "B1Clicked", "B2Down", "B2Up", "B2Clicked",
                                       "B3Down", "B3Up", "B3Clicked")]


class _Value(C.Union):
    _fields_ = [("llVal", C.c_int64), ("ullVal", C.c_uint64), ("lVal", C.c_int32), ("ulVal", C.c_uint32),
                ("iVal", C.c_int16), ("uiVal", C.c_uint16), ("cVal", C.c_int8), ("bVal", C.c_uint8),
                ("fltVal", C.c_float), ("dblVal", C.c_double), ("boolVal", C.c_int16), ("scode", C.c_int32),
                ("ptr", C.c_void_p), ("raw", C.c_uint8 * 16)]


class VARIANT(C.Structure):
    _fields_ = [("vt", C.c_uint16), ("r1", C.c_uint16), ("r2", C.c_uint16), ("r3", C.c_uint16), ("v", _Value)]


assert C.sizeof(VARIANT) == 24


class DISPPARAMS(C.Structure):
    _fields_ = [("rgvarg", C.POINTER(VARIANT)), ("rgdispidNamedArgs", C.POINTER(C.c_int32)),
                ("cArgs", C.c_uint32), ("cNamedArgs", C.c_uint32)]


class SAFEARRAY(C.Structure):
    _fields_ = [("cDims", C.c_uint16), ("fFeatures", C.c_uint16), ("cbElements", C.c_uint32),
                ("cLocks", C.c_uint32), ("pvData", C.c_void_p), ("cElements", C.c_uint32), ("lLbound", C.c_int32)]


# ---- Type descriptions (ITypeInfo and its records).
class TYPEDESC(C.Structure):
    pass


TYPEDESC._fields_ = [("ref", C.c_void_p), ("vt", C.c_uint16)]  # ref: a TYPEDESC* or a record's reference


class PARAMDESCEX(C.Structure):
    _fields_ = [("cBytes", C.c_uint32), ("varDefaultValue", VARIANT)]


class ELEMDESC(C.Structure):
    _fields_ = [("tdesc", TYPEDESC), ("pparamdescex", C.POINTER(PARAMDESCEX)), ("wParamFlags", C.c_uint16)]


class FUNCDESC(C.Structure):
    _fields_ = [("memid", C.c_int32), ("lprgscode", C.c_void_p), ("lprgelemdescParam", C.POINTER(ELEMDESC)),
                ("funckind", C.c_int32), ("invkind", C.c_int32), ("callconv", C.c_int32), ("cParams", C.c_int16),
                ("cParamsOpt", C.c_int16), ("oVft", C.c_int16), ("cScodes", C.c_int16), ("elemdescFunc", ELEMDESC),
                ("wFuncFlags", C.c_uint16)]


class TYPEATTR(C.Structure):
    _fields_ = [("guid", GUID), ("lcid", C.c_uint32), ("dwReserved", C.c_uint32), ("memidConstructor", C.c_int32),
                ("memidDestructor", C.c_int32), ("lpstrSchema", C.c_void_p), ("cbSizeInstance", C.c_uint32),
                ("typekind", C.c_int32), ("cFuncs", C.c_uint16), ("cVars", C.c_uint16), ("cImplTypes", C.c_uint16),
                ("cbSizeVft", C.c_uint16), ("cbAlignment", C.c_uint16), ("wTypeFlags", C.c_uint16),
                ("wMajorVerNum", C.c_uint16), ("wMinorVerNum", C.c_uint16), ("tdescAlias", TYPEDESC),
                ("idldesc", C.c_uint8 * 16)]


assert C.sizeof(FUNCDESC) == 88 and C.sizeof(TYPEATTR) == 96 and C.sizeof(ELEMDESC) == 32


_libc = C.CDLL(None)
_malloc = _libc.malloc
_malloc.restype = C.c_void_p
_malloc.argtypes = [C.c_size_t]
_calloc = _libc.calloc
_calloc.restype = C.c_void_p
_calloc.argtypes = [C.c_size_t, C.c_size_t]
_free = _libc.free
_free.restype = None
_free.argtypes = [C.c_void_p]


# ---- BSTR: UTF-8 bytes with their 32-bit length in the 4 bytes before them and a NUL after.
def bstr_alloc(text):
    data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else bytes(text)
    block = _malloc(4 + len(data) + 1)
    if not block:
        raise MemoryError("no memory for a text of %d bytes" % len(data))
    C.memmove(block, struct.pack("<I", len(data)) + data + b"\0", 4 + len(data) + 1)
    return block + 4


def bstr_free(b):
    if b:
        _free(b - 4)


def bstr_read(b):
    if not b:
        return ""
    n = C.c_uint32.from_address(b - 4).value
    return C.string_at(b, n).decode("utf-8", "surrogateescape")


# ---- SAFEARRAY: the element type in the 4 bytes before the header, as the library keeps it.
_ELEMENT_SIZE = {VT_I2: 2, VT_BOOL: 2, VT_I4: 4, VT_R4: 4, VT_R8: 8, VT_BSTR: 8, VT_VARIANT: 24, VT_UI1: 1}


def array_element_type(sa):
    head = SAFEARRAY.from_address(sa)
    if head.fFeatures & FADF_BSTR:
        return VT_BSTR
    if head.fFeatures & FADF_VARIANT:
        return VT_VARIANT
    return C.c_uint32.from_address(sa - 4).value


def array_create(vt, count):
    block = _calloc(1, 16 + C.sizeof(SAFEARRAY))
    if not block:
        raise MemoryError("no memory for an array")
    C.c_uint32.from_address(block + 12).value = vt
    sa = block + 16
    head = SAFEARRAY.from_address(sa)
    head.cDims = 1
    head.fFeatures = FADF_HAVEVARTYPE | (FADF_BSTR if vt == VT_BSTR else 0) | (FADF_VARIANT if vt == VT_VARIANT else 0)
    head.cbElements = _ELEMENT_SIZE[vt]
    head.cElements = count
    head.lLbound = 0
    if count:
        head.pvData = _calloc(count, head.cbElements)
        if not head.pvData:
            _free(block)
            raise MemoryError("no memory for an array of %d" % count)
    return sa


def array_destroy(sa):
    if not sa:
        return
    head = SAFEARRAY.from_address(sa)
    vt = array_element_type(sa)
    for i in range(head.cElements if head.pvData else 0):
        at = head.pvData + i * head.cbElements
        if vt == VT_BSTR:
            bstr_free(C.c_void_p.from_address(at).value)
        elif vt == VT_VARIANT:
            variant_clear(VARIANT.from_address(at))
    _free(head.pvData)
    _free(sa - 16)


def variant_clear(v):
    if not v.vt & VT_BYREF:
        if v.vt & VT_ARRAY:
            array_destroy(v.v.ptr)
        elif v.vt == VT_BSTR:
            bstr_free(v.v.ptr)
        elif v.vt in (VT_UNKNOWN, VT_DISPATCH) and v.v.ptr:
            release(v.v.ptr)
    C.memset(C.addressof(v), 0, C.sizeof(VARIANT))


# ---- Calls through an interface's slots: slot 0 QueryInterface, 1 AddRef, 2 Release; an
# IDispatch continues with 3 GetTypeInfoCount, 4 GetTypeInfo, 5 GetIDsOfNames, 6 Invoke; an
# IClassFactory with 3 CreateInstance, 4 LockServer.
_prototypes = {}


def slot(ptr, index, restype, *argtypes):
    key = (restype, argtypes)
    proto = _prototypes.get(key)
    if proto is None:
        proto = _prototypes[key] = C.CFUNCTYPE(restype, C.c_void_p, *argtypes)
    vtable = C.c_void_p.from_address(ptr).value
    fn = proto(C.c_void_p.from_address(vtable + index * C.sizeof(C.c_void_p)).value)
    return lambda *args: fn(ptr, *args)


def add_ref(ptr):
    return slot(ptr, 1, C.c_uint32)()


def release(ptr):
    return slot(ptr, 2, C.c_uint32)()


def query_interface(ptr, iid):
    out = C.c_void_p()
    hr = slot(ptr, 0, HRESULT, C.POINTER(GUID), C.POINTER(C.c_void_p))(C.byref(iid), C.byref(out))
    return hr, out.value
