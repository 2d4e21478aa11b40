"""The Python values that stand for the engine's own: textures and in-out variables."""
import ctypes as C

from . import _abi


class Texture:
    """A texture of the engine, held by reference count; released when the object goes. An
    empty texture (a failed load) is false."""

    __slots__ = ("_cell", "_addr", "_ref", "__weakref__")

    def __init__(self, pointer=None, owned=True):
        # The pointer lives in a cell of its own: members take the cell's address (an in-out
        # argument), made once.
        self._cell = C.c_void_p(pointer)
        self._addr = C.addressof(self._cell)
        self._ref = C.byref(self._cell)
        if pointer and not owned:
            _abi.add_ref(pointer)

    @property
    def _ptr(self):
        return self._cell.value

    def __del__(self):
        cell = getattr(self, "_cell", None)
        if cell is not None and cell.value:
            _abi.release(cell.value)
            cell.value = None

    def __bool__(self):
        return bool(self._cell.value)

    def __repr__(self):
        return "<vantor.Texture at 0x%x>" % (self._cell.value or 0)


class Ref:
    """A variable for an in-out argument: the member reads `value` and may change it."""

    __slots__ = ("value",)

    def __init__(self, value=None):
        self.value = value

    def __repr__(self):
        return "Ref(%r)" % (self.value,)
