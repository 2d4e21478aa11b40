"""Vantor for Python: the engine's classes created from libvantor, their members as Python
attributes.

    import vantor
    engine = vantor.Engine()
    engine.Vantor_Start(window.handle, folder)        # members and arguments as in the reference
    engine.DebugMode = True                            # properties read and write as attributes

Each object describes its members (names, kinds, arguments, defaults) through its type
description, so the classes carry exactly the members the loaded library has, and calls go
straight to the members' vtable slots. No compiler is needed: this is ctypes over the library.
"""
import ctypes as C
import ctypes.util
import os

from . import _abi, _binding, _late, _typeinfo
from ._abi import RECT, Mouse
from ._values import Ref, Texture
from .errors import VantorError, VantorOverflowError, VantorTypeError, VantorValueError, error, status_text
from .keys import *  # noqa: F401,F403  DIK_LEFT and the other key codes

__all__ = ["Engine", "Extra", "MP3Player", "Texture", "Ref", "RECT", "Mouse", "Window", "VantorError",
           "VantorTypeError", "VantorOverflowError", "VantorValueError", "by_name", "library_path",
           "load_library"]

CLSID_Engine = _abi.GUID.parse("{CD216235-89C7-493A-998E-F114E546381C}")
CLSID_Extra = _abi.GUID.parse("{9F92DA4F-47AE-4AF5-A67F-6EE3024A2E94}")
CLSID_MP3Player = _abi.GUID.parse("{C5798683-A476-4FAA-99C8-F92F74DF21D2}")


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


def _create(clsid, name):
    factory = C.c_void_p()
    hr = load_library().DllGetClassObject(C.byref(clsid), C.byref(_abi.IID_IClassFactory), C.byref(factory))
    if hr < 0 or not factory.value:
        raise VantorError(hr, name, text="the library offers no class %s (%s)" % (name, status_text(hr)))
    try:
        out = C.c_void_p()
        create = _abi.slot(factory.value, 3, _abi.HRESULT, C.c_void_p, C.POINTER(_abi.GUID), C.POINTER(C.c_void_p))
        hr = create(None, C.byref(_abi.IID_IDispatch), C.byref(out))
    finally:
        _abi.release(factory.value)
    if hr < 0 or not out.value:
        raise VantorError(hr, name, text="cannot create %s (%s)" % (name, status_text(hr)))
    return out.value


# ---------------------------------------------------------------- the engine's objects
class _Described(type):
    """Classes whose members come from the library's own description, read when the first object
    is made (or when the class is looked at before that: `dir(vantor.Engine)`, `help`)."""

    def _describe(cls, ptr=None):
        if cls.__dict__.get("_members") is not None:
            return
        own = ptr is None
        ptr = ptr or _create(cls._clsid, cls.__name__)
        try:
            described = _typeinfo.describe(ptr)
            cls._vtable = C.c_void_p.from_address(ptr).value
            if described is None:  # a library without descriptions: every member by name
                cls._interface, cls._members, cls._lower = None, [], {}
                return
            cls._interface, members = described
            cls._interface = cls._interface or cls.__name__
            cls._lower = _binding.bind(cls, cls._interface, members, cls._vtable)
            cls._members = members
        finally:
            if own:
                _abi.release(ptr)

    def __getattr__(cls, name):
        if name.startswith("_") or cls._clsid is None or cls.__dict__.get("_members") is not None:
            raise AttributeError(name)
        cls._describe()
        return getattr(cls, name)

    def __dir__(cls):
        if cls._clsid is not None:
            cls._describe()
        return super().__dir__()


class _Object(metaclass=_Described):
    """One object of the library."""
    _clsid = None

    def __init__(self):
        ptr = _create(self._clsid, type(self).__name__)
        object.__setattr__(self, "_ptr", ptr)
        # The object's address as a ready-made argument (a byref of a byte there): the fast
        # calls pass it as it is.
        object.__setattr__(self, "_this", C.byref(C.c_char.from_address(ptr)))
        object.__setattr__(self, "_ids", {})
        cls = type(self)
        cls._describe(ptr)
        if C.c_void_p.from_address(ptr).value != cls._vtable:
            raise VantorError(0, cls.__name__, text="%s objects of two libraries in one process" % cls.__name__)

    def __del__(self):
        ptr = self.__dict__.get("_ptr")
        if ptr:
            object.__setattr__(self, "_ptr", None)
            _abi.release(ptr)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        cls = type(self)
        real = cls._lower.get(name.lower())
        if real is not None and real != name:  # names match without regard to case
            return getattr(self, real)
        if cls._members:
            raise AttributeError("%s has no member %s" % (cls.__name__, name))
        _late.dispids(self._ptr, self._ids, name)  # an unknown name fails here, as an attribute
        return _LateMember(self, name)

    def __setattr__(self, name, value):
        cls = type(self)
        real = cls._lower.get(name.lower(), name)
        if isinstance(getattr(cls, real, None), property):
            object.__setattr__(self, real, value)
        elif cls._members or name.startswith("_"):
            raise AttributeError("%s has no property %s" % (cls.__name__, name))
        else:
            _late.invoke(self._ptr, self._ids, name, _abi.DISPATCH_PROPERTYPUT, (value,), {})

    def __repr__(self):
        return "<vantor.%s at 0x%x>" % (type(self).__name__, self._ptr or 0)


class Engine(_Object):
    """Drawing, text, keyboard and mouse, and sound effects for one window."""
    _clsid = CLSID_Engine


class Extra(_Object):
    """The frame limiter, geometry, archives, high scores, INI files and other utilities."""
    _clsid = CLSID_Extra


class MP3Player(_Object):
    """Music from MP3 files."""
    _clsid = CLSID_MP3Player


# ---------------------------------------------------------------- calls by name
class _LateMember:
    def __init__(self, owner, name):
        self._owner, self._name = owner, name

    def __call__(self, *args, **named):
        o = self._owner
        spec = next((m for m in type(o)._members if m.name.lower() == self._name.lower()), None)
        names = None
        if spec is not None:
            visible = spec.inputs  # by name, the caller passes every argument
            names = [p.name for p in visible]
            args = tuple(_binding._color(a) if i < len(visible) and isinstance(a, int) and
                         visible[i].name.lower().endswith("color") and visible[i].base == _abi.VT_I4 and
                         -2**31 <= a < 2**32 else a for i, a in enumerate(args))
        return _late.invoke(o._ptr, o._ids, self._name, _abi.DISPATCH_METHOD | _abi.DISPATCH_PROPERTYGET, args,
                            named, names)

    def __repr__(self):
        return "<vantor member %s, called by name>" % self._name


class by_name:
    """An object's members called by name through IDispatch, as automation clients call them:
    `vantor.by_name(engine).Draw(texture, 10, 20, 32, 32)`; a property is read by calling it and
    written by assignment. Named arguments match without regard to case."""

    def __init__(self, obj):
        object.__setattr__(self, "_target", obj)

    def __getattr__(self, name):
        o = self._target
        _late.dispids(o._ptr, o._ids, name)
        return _LateMember(o, name)

    def __setattr__(self, name, value):
        o = self._target
        _late.invoke(o._ptr, o._ids, name, _abi.DISPATCH_PROPERTYPUT, (value,), {})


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
