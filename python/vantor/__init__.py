"""Vantor for Python: the engine's classes created from libvantor and called by name.

    import vantor
    engine = vantor.Engine()
    engine.Vantor_Start(window.handle, folder)        # members and arguments as in the reference

Every member goes through IDispatch (GetIDsOfNames, then Invoke), so names are matched without
regard to case, left-out optional arguments take the interface's defaults, and a wrong value
raises VantorError naming the argument. No compiler is needed: this is ctypes over the library.
"""
import ctypes as C
import ctypes.util
import os

from . import _abi
from ._abi import RECT, Mouse
from .keys import *  # noqa: F401,F403  DIK_LEFT and the other key codes

__all__ = ["Engine", "Extra", "MP3Player", "Texture", "Ref", "RECT", "Mouse", "Window", "VantorError",
           "library_path", "load_library"]

CLSID_Engine = _abi.GUID.parse("{CD216235-89C7-493A-998E-F114E546381C}")
CLSID_Extra = _abi.GUID.parse("{9F92DA4F-47AE-4AF5-A67F-6EE3024A2E94}")
CLSID_MP3Player = _abi.GUID.parse("{C5798683-A476-4FAA-99C8-F92F74DF21D2}")


class VantorError(Exception):
    """A call the engine refused: `hresult` is its status, `member` the member's name and
    `argument` the 1-based position of the argument at fault (None when no single one is)."""

    def __init__(self, hresult, member, argument=None, text=None):
        self.hresult = hresult
        self.member = member
        self.argument = argument
        where = " (argument %d)" % argument if argument else ""
        super().__init__(text or "%s failed with status %s%s" % (member, _abi.hresult_text(hresult), where))


# ---------------------------------------------------------------- finding the library
def library_path():
    """Where the library is taken from: $VANTOR_LIBRARY, else a libvantor.so beside the package
    (in its folder or the folder holding it), else the system's library path."""
    given = os.environ.get("VANTOR_LIBRARY")
    if given:
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.dirname(here)):
        for name in ("libvantor.so", "libvantor.so.1"):
            candidate = os.path.join(folder, name)
            if os.path.exists(candidate):
                return candidate
    return ctypes.util.find_library("vantor") or "libvantor.so.1"


_library = None


def load_library():
    """The loaded library (loaded on first use; it stays for the life of the process, as an
    in-process server does)."""
    global _library
    if _library is None:
        path = library_path()
        try:
            lib = C.CDLL(path)
        except OSError as e:
            raise VantorError(0, "load_library", text="cannot load the Vantor library %s: %s" % (path, e)) from None
        lib.DllGetClassObject.restype = _abi.HRESULT
        lib.DllGetClassObject.argtypes = [C.POINTER(_abi.GUID), C.POINTER(_abi.GUID), C.POINTER(C.c_void_p)]
        _library = lib
    return _library


def _create(clsid, name):
    factory = C.c_void_p()
    hr = load_library().DllGetClassObject(C.byref(clsid), C.byref(_abi.IID_IClassFactory), C.byref(factory))
    if hr < 0 or not factory.value:
        raise VantorError(hr, name, text="the library offers no class %s (status %s)" % (name, _abi.hresult_text(hr)))
    try:
        out = C.c_void_p()
        create = _abi.slot(factory.value, 3, _abi.HRESULT, C.c_void_p, C.POINTER(_abi.GUID), C.POINTER(C.c_void_p))
        hr = create(None, C.byref(_abi.IID_IDispatch), C.byref(out))
    finally:
        _abi.release(factory.value)
    if hr < 0 or not out.value:
        raise VantorError(hr, name, text="cannot create %s (status %s)" % (name, _abi.hresult_text(hr)))
    return out.value


# ---------------------------------------------------------------- values
class Texture:
    """A texture of the engine, held by reference count; released when the object goes."""

    def __init__(self, pointer, owned=True):
        self._ptr = pointer
        if not owned:
            _abi.add_ref(pointer)

    def __del__(self):
        if getattr(self, "_ptr", None):
            _abi.release(self._ptr)
            self._ptr = None

    def __bool__(self):
        return bool(self._ptr)

    def __repr__(self):
        return "<vantor.Texture at 0x%x>" % (self._ptr or 0)


class Ref:
    """A variable for an in-out argument: the member reads `value` and may change it."""

    def __init__(self, value=None):
        self.value = value

    def __repr__(self):
        return "Ref(%r)" % (self.value,)


class _Call:
    """The VARIANTs of one call and what must be freed or read back after it."""

    def __init__(self):
        self.keep = []      # ctypes objects that must live until the call returns
        self.refs = []      # (Ref, inner VARIANT) to read back

    def store(self, value, target):
        if value is None:  # left out
            target.vt = _abi.VT_ERROR
            target.v.scode = _abi.DISP_E_PARAMNOTFOUND
        elif isinstance(value, Ref):
            inner = _abi.VARIANT()  # a Ref to None holds nothing yet (VT_EMPTY)
            if value.value is not None:
                self.store(value.value, inner)
            self.keep.append(inner)
            self.refs.append((value, inner))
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
        elif isinstance(value, str):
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
            self.keep.append(value)
        elif isinstance(value, (list, tuple)):
            sa = _abi.array_create(_abi.VT_VARIANT, len(value))
            target.vt = _abi.VT_ARRAY | _abi.VT_VARIANT
            target.v.ptr = sa
            data = _abi.SAFEARRAY.from_address(sa).pvData
            for i, item in enumerate(value):
                self.store(item, _abi.VARIANT.from_address(data + i * C.sizeof(_abi.VARIANT)))
        else:
            raise TypeError("a %s cannot be passed to the engine" % type(value).__name__)

    def finish(self):
        for ref, inner in self.refs:
            if isinstance(ref.value, (RECT, Mouse)) and inner.vt == _abi.VT_RECORD:
                continue  # filled in place
            ref.value = _take(inner)


def _take(v):
    """The Python value of a VARIANT, which is cleared (what it owned now belongs to the result)."""
    vt = v.vt
    try:
        if vt & _abi.VT_BYREF:
            return None
        if vt & _abi.VT_ARRAY:
            sa = v.v.ptr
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
                    items.append(_take(element))
                else:
                    scalar = _abi.VARIANT()
                    scalar.vt = et
                    C.memmove(C.addressof(scalar.v), at, head.cbElements)
                    items.append(_take(scalar))
            return items
        if vt in (_abi.VT_EMPTY, _abi.VT_NULL):
            return None
        if vt == _abi.VT_BOOL:
            return v.v.boolVal != 0
        if vt == _abi.VT_BSTR:
            return _abi.bstr_read(v.v.ptr)
        if vt in (_abi.VT_UNKNOWN, _abi.VT_DISPATCH):
            ptr, v.v.ptr = v.v.ptr, None
            return Texture(ptr) if ptr else None
        simple = {_abi.VT_I2: "iVal", _abi.VT_I4: "lVal", _abi.VT_INT: "lVal", _abi.VT_I1: "cVal", _abi.VT_UI1: "bVal",
                  _abi.VT_UI2: "uiVal", _abi.VT_UI4: "ulVal", _abi.VT_UINT: "ulVal", _abi.VT_I8: "llVal",
                  _abi.VT_UI8: "ullVal", _abi.VT_R4: "fltVal", _abi.VT_R8: "dblVal", _abi.VT_ERROR: "scode"}
        if vt in simple:
            return getattr(v.v, simple[vt])
        if vt == _abi.VT_CY:
            return v.v.llVal / 10000.0
        raise TypeError("the engine answered a value of type %d" % vt)
    finally:
        _abi.variant_clear(v)


# ---------------------------------------------------------------- late-bound objects
class _Member:
    def __init__(self, owner, name):
        self._owner, self._name = owner, name

    def __call__(self, *args, **named):
        return self._owner._invoke(self._name, _abi.DISPATCH_METHOD | _abi.DISPATCH_PROPERTYGET, args, named)

    def __repr__(self):
        return "<vantor member %s>" % self._name


class _Dispatch:
    """One object of the library reached through IDispatch."""
    _clsid = None

    def __init__(self):
        object.__setattr__(self, "_ptr", _create(self._clsid, type(self).__name__))
        object.__setattr__(self, "_ids", {})

    def __del__(self):
        ptr = getattr(self, "_ptr", None)
        if ptr:
            _abi.release(ptr)
            object.__setattr__(self, "_ptr", None)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        self._dispids(name)  # an unknown name fails here, as an attribute
        return _Member(self, name)

    def __setattr__(self, name, value):
        if name.startswith("_"):
            object.__setattr__(self, name, value)
        else:
            self._invoke(name, _abi.DISPATCH_PROPERTYPUT, (value,), {})

    def _dispids(self, member, arguments=()):
        key = (member.lower(),) + tuple(a.lower() for a in arguments)
        known = self._ids.get(key)
        if known is not None:
            return known
        names = [member] + list(arguments)
        encoded = [n.encode("utf-8") for n in names]
        array = (C.c_char_p * len(names))(*encoded)
        ids = (C.c_int32 * len(names))()
        get_ids = _abi.slot(self._ptr, 5, _abi.HRESULT, C.POINTER(_abi.GUID), C.POINTER(C.c_char_p), C.c_uint32,
                            C.c_uint32, C.POINTER(C.c_int32))
        hr = get_ids(C.byref(_abi.IID_NULL), array, len(names), 0, ids)
        if hr == _abi.DISP_E_UNKNOWNNAME:
            unknown = [n for n, i in zip(names, ids) if i == -1] or names
            if ids[0] == -1:
                raise AttributeError("%s has no member %s" % (type(self).__name__, member))
            raise TypeError("%s has no argument %s" % (member, ", ".join(unknown)))
        if hr < 0:
            raise VantorError(hr, member)
        self._ids[key] = list(ids)
        return self._ids[key]

    def _invoke(self, member, flags, args, named):
        ids = self._dispids(member, tuple(named))
        call = _Call()
        count = len(args) + len(named)
        variants = (_abi.VARIANT * max(count, 1))()
        named_ids = (C.c_int32 * max(len(named) + (1 if flags & _abi.DISPATCH_PROPERTYPUT else 0), 1))()
        try:
            # Named arguments first, then the positional ones last to first.
            for i, value in enumerate(named.values()):
                call.store(value, variants[i])
                named_ids[i] = ids[1 + i]
            for i, value in enumerate(args):
                call.store(value, variants[count - 1 - i])
            params = _abi.DISPPARAMS(C.cast(variants, C.POINTER(_abi.VARIANT)), None, count, len(named))
            if flags & _abi.DISPATCH_PROPERTYPUT:
                named_ids[0] = _abi.DISPID_PROPERTYPUT
                params.cNamedArgs = 1
            if params.cNamedArgs:
                params.rgdispidNamedArgs = C.cast(named_ids, C.POINTER(C.c_int32))
            result = _abi.VARIANT()
            arg_err = C.c_uint32(0xFFFFFFFF)
            invoke = _abi.slot(self._ptr, 6, _abi.HRESULT, C.c_int32, C.POINTER(_abi.GUID), C.c_uint32, C.c_uint16,
                               C.POINTER(_abi.DISPPARAMS), C.POINTER(_abi.VARIANT), C.c_void_p,
                               C.POINTER(C.c_uint32))
            hr = invoke(ids[0], C.byref(_abi.IID_NULL), 0, flags, C.byref(params), C.byref(result), None,
                        C.byref(arg_err))
            if hr < 0:
                _abi.variant_clear(result)
                position = None
                if arg_err.value < count:
                    index = arg_err.value
                    # rgvarg[index]: a named argument's position, or a positional one counted from the end
                    position = (ids[1 + index] + 1) if index < len(named) else count - index
                raise VantorError(hr, member, position)
            call.finish()
            return _take(result)
        finally:
            for i in range(count):
                v = variants[i]
                if v.vt == _abi.VT_VARIANT | _abi.VT_BYREF:
                    for ref, inner in call.refs:  # an in-out value not read back (the call failed)
                        if C.addressof(inner) == v.v.ptr and inner.vt != _abi.VT_RECORD:
                            _abi.variant_clear(inner)
                if v.vt != _abi.VT_RECORD:
                    _abi.variant_clear(v)

    def __dir__(self):
        return list(super().__dir__())


class Engine(_Dispatch):
    """Drawing, text, keyboard and mouse, and sound effects for one window."""
    _clsid = CLSID_Engine

    def CreateTexture(self, FileName, transpColor=None):
        """A picture file as a Texture (empty when it did not load; the log says why)."""
        holder = Ref()
        self._invoke("CreateTexture", _abi.DISPATCH_METHOD, (holder, FileName, transpColor), {})
        return holder.value if isinstance(holder.value, Texture) else Texture(None)

    def GetMouseState(self):
        """The mouse's state as a vantor.Mouse record."""
        m = Mouse()
        self._invoke("GetMouseState", _abi.DISPATCH_METHOD, (m,), {})
        return m


class Extra(_Dispatch):
    """The frame limiter, geometry, archives, high scores, INI files and other utilities."""
    _clsid = CLSID_Extra


class MP3Player(_Dispatch):
    """Music from MP3 files."""
    _clsid = CLSID_MP3Player


# ---------------------------------------------------------------- a window to draw in
class Window:
    """An SDL window for the engine (its handle is the SDL window id, what Vantor_Start takes).
    Vantor_Start sizes, places and shows it; RenderAll processes its messages."""

    _SDL_INIT = 0x20 | 0x4000  # video and events
    _QUIT, _WINDOWEVENT, _CLOSE = 0x100, 0x200, 14
    _WATCH = C.CFUNCTYPE(C.c_int, C.c_void_p, C.c_void_p)

    def __init__(self, caption, width=800, height=600):
        load_library()  # the library brings SDL with it
        sdl = C.CDLL(ctypes.util.find_library("SDL2-2.0") or "libSDL2-2.0.so.0")
        sdl.SDL_CreateWindow.restype = C.c_void_p
        sdl.SDL_CreateWindow.argtypes = [C.c_char_p, C.c_int, C.c_int, C.c_int, C.c_int, C.c_uint32]
        sdl.SDL_GetWindowID.restype = C.c_uint32
        sdl.SDL_GetWindowID.argtypes = [C.c_void_p]
        sdl.SDL_DestroyWindow.argtypes = [C.c_void_p]
        sdl.SDL_GetError.restype = C.c_char_p
        self._sdl = sdl
        if sdl.SDL_InitSubSystem(C.c_uint32(self._SDL_INIT)) != 0:
            raise VantorError(0, "Window", text="cannot start the display: %s" % sdl.SDL_GetError().decode())
        centred = 0x2FFF0000
        self._window = sdl.SDL_CreateWindow(caption.encode("utf-8"), centred, centred, width, height, 0x8)  # hidden
        if not self._window:
            raise VantorError(0, "Window", text="cannot create the window: %s" % sdl.SDL_GetError().decode())
        self.handle = sdl.SDL_GetWindowID(self._window)
        self.close_requested = False

        def watch(_, event):
            kind = C.c_uint32.from_address(event).value
            if kind == self._QUIT or (kind == self._WINDOWEVENT and C.c_uint8.from_address(event + 12).value ==
                                      self._CLOSE and C.c_uint32.from_address(event + 8).value == self.handle):
                self.close_requested = True
            return 1

        self._watch = self._WATCH(watch)
        sdl.SDL_AddEventWatch(self._watch, None)

    def close(self):
        if getattr(self, "_window", None):
            self._sdl.SDL_DelEventWatch(self._watch, None)
            self._sdl.SDL_DestroyWindow(self._window)
            self._window = None

    def __del__(self):
        self.close()
