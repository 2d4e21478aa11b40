"""Early binding: every member the library describes becomes a Python function (or property) that
calls the member's vtable slot through a ctypes prototype made once.

Plain numbers and textures, the arguments of a game's every frame, go straight to the slot: the
generated function hands them to ctypes as they are. Anything else (text, in-out variables,
records, arrays, a value of the wrong type, a number out of range, None for a default) takes the
general path, which converts each argument as late binding does and names the one at fault.
"""
import ctypes as C
import keyword
import math
import re

from . import _abi, _late
from ._abi import RECT, Mouse
from ._typeinfo import NO_DEFAULT
from ._values import Ref, Texture
from .errors import NOT_OPTIONAL, OVERFLOW, TYPE_MISMATCH, error

_FLT_MAX = 3.4028234663852886e38
_CTYPE = {_abi.VT_R4: C.c_float, _abi.VT_I2: C.c_int16, _abi.VT_BOOL: C.c_int16, _abi.VT_I4: C.c_int32,
          _abi.VT_UI1: C.c_uint8}
_RANGE = {_abi.VT_I2: (-2**15, 2**15 - 1), _abi.VT_I4: (-2**31, 2**31 - 1), _abi.VT_UI1: (0, 255)}
_NUMBER_TEXT = re.compile(r"[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*\Z")

# Members whose first pointer argument is what they give: the Python function returns it instead
# of taking it.
OUTPUTS = {"CreateTexture": "DXTexture", "GetMouseState": "ret_Mouse"}


class _Bad(Exception):
    """An argument that does not convert: its status and what was wrong."""

    def __init__(self, hresult, detail):
        super().__init__(detail)
        self.hresult = hresult


class _Retry(Exception):
    """The fast path met a value it leaves to the general path."""


_RETRY = (TypeError, AttributeError, OverflowError, C.ArgumentError, _Retry)


# ---------------------------------------------------------------- conversions (the general path)
def _number(value):
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, (int, float)):
        return value
    if isinstance(value, str):
        if not _NUMBER_TEXT.match(value):
            raise _Bad(TYPE_MISMATCH, "%r is no number" % value)
        d = float(value)
        if math.isinf(d):
            raise _Bad(OVERFLOW, "%s is out of range" % value.strip())
        return d
    raise _Bad(TYPE_MISMATCH, "a %s is no number" % type(value).__name__)


def _real(value):
    d = _number(value)
    try:
        d = float(d)
    except OverflowError:
        raise _Bad(OVERFLOW, "%d does not fit a 32-bit float" % d) from None
    if math.isfinite(d) and abs(d) > _FLT_MAX:
        raise _Bad(OVERFLOW, "%r does not fit a 32-bit float" % d)
    return d


def _whole(value, lo, hi):
    d = _number(value)
    if isinstance(d, float):
        if not math.isfinite(d):
            raise _Bad(OVERFLOW, "%r is no whole number" % d)
        d = round(d)  # halves to even, as late binding rounds
    if not lo <= d <= hi:
        raise _Bad(OVERFLOW, "%d is not within %d to %d" % (d, lo, hi))
    return d


def _color(value):
    """A colour: 32-bit ARGB as Python writes it (0xFFFF00FF) or as a signed number."""
    d = _whole(value, -2**31, 2**32 - 1)
    return d - 2**32 if d >= 2**31 else d


def _flag(value):
    if isinstance(value, str):
        word = value.strip().lower()
        if word in ("true", "false"):
            return -1 if word == "true" else 0
        return -1 if _number(value) != 0 else 0
    if isinstance(value, (Texture, RECT, Mouse, list, tuple, dict)):
        raise _Bad(TYPE_MISMATCH, "a %s is no flag" % type(value).__name__)
    return -1 if value else 0


def _text(value):
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, bytes):
        return value
    if isinstance(value, bool):
        return b"True" if value else b"False"
    if isinstance(value, int):
        return str(value).encode()
    if isinstance(value, float):
        return ("%.15g" % value).replace("e", "E").encode()
    raise _Bad(TYPE_MISMATCH, "a %s is no text" % type(value).__name__)


def _text_buffer(value):
    """A BSTR in a Python buffer (for text passed by value, which the member only reads)."""
    data = _text(value)
    buf = C.create_string_buffer(len(data).to_bytes(4, "little") + data, 4 + len(data) + 1)
    return buf, C.addressof(buf) + 4


def _scalar(p, value):
    """A value for a number or flag parameter of base type `vt`."""
    vt = p.base
    if vt == _abi.VT_R4:
        return _real(value)
    if vt == _abi.VT_BOOL:
        return _flag(value)
    if vt == _abi.VT_I4 and p.name.lower().endswith("color"):
        return _color(value)
    return _whole(value, *_RANGE[vt])


def _record(p, value):
    shape = RECT if p.record == "RECT" else Mouse if p.record == "Mouse" else None
    if shape is None:
        raise _Bad(TYPE_MISMATCH, "an unknown record")
    if isinstance(value, shape):
        return value
    if shape is RECT and isinstance(value, (list, tuple)) and len(value) == 4:
        return RECT(*(_whole(v, -2**31, 2**31 - 1) for v in value))
    raise _Bad(TYPE_MISMATCH, "a %s is no %s" % (type(value).__name__, shape.__name__))


def _argtype(p):
    if p.by_pointer or p.chain[0] in (_abi.VT_BSTR, _abi.VT_UNKNOWN):
        return C.c_void_p
    if p.chain[0] == _abi.VT_VARIANT:
        return _abi.VARIANT
    return _CTYPE[p.chain[0]]


class _General:
    """One member's general path: each argument converted by its parameter's type, in-out values
    read back, text and arrays freed, the result converted."""

    def __init__(self, spec, fn, output):
        self.spec, self.fn, self.output = spec, fn, output
        self.visible = [p for p in spec.inputs if p.name != output]

    def fail(self, hr, p=None, detail=None):
        position = self.visible.index(p) + 1 if p in self.visible else None
        return error(hr, self.spec.name, position, p.name if p else None, detail)

    def __call__(self, obj, values):
        spec = self.spec
        given = dict(zip((p.name for p in self.visible), values))
        args, after, keep = [], [], []
        result = out = None
        try:
            for p in spec.params:
                if p.is_result:
                    cell = _abi.VARIANT() if p.base == _abi.VT_VARIANT else (
                        C.c_void_p() if p.base in (_abi.VT_BSTR, _abi.VT_SAFEARRAY) else _CTYPE[p.base]())
                    result = (p, cell)
                    args.append(C.addressof(cell))
                    continue
                if p.name == self.output:
                    out = Mouse() if p.record == "Mouse" else C.c_void_p()
                    args.append(C.addressof(out))
                    continue
                value = given[p.name]
                if value is None:
                    if not p.optional:
                        raise self.fail(NOT_OPTIONAL, p, "no value given")
                    value = p.default
                try:
                    args.append(self.convert(p, value, after, keep))
                except _Bad as bad:
                    raise self.fail(bad.hresult, p, str(bad)) from None
            hr = self.fn(obj._ptr, *args)
            if hr < 0:
                raise self.fail(hr)
            for read in after:
                read()
            after = []
            if out is not None:
                return out if isinstance(out, Mouse) else Texture(out.value)
            return self.take(result) if result else None
        finally:
            for free in keep:
                free()

    def convert(self, p, value, after, keep):
        """The C argument for `value`; `after` gets what reads in-out values back after a good call,
        `keep` what frees the argument's resources in any case."""
        vt, ref = p.base, None
        if p.by_pointer and isinstance(value, Ref):
            ref, value = value, value.value
        if not p.by_pointer:
            if vt == _abi.VT_BSTR:
                buf, addr = _text_buffer(value)
                keep.append(lambda: buf)
                return addr
            if vt == _abi.VT_VARIANT:
                return self.variant(value, None, after, keep)
            return _scalar(p, value)
        if vt in _CTYPE:
            cell = _CTYPE[vt](_scalar(p, 0 if value is None else value))
            if ref is not None:
                after.append(lambda: setattr(ref, "value", cell.value != 0 if vt == _abi.VT_BOOL else cell.value))
            keep.append(lambda: cell)
            return C.addressof(cell)
        if vt == _abi.VT_BSTR:
            cell = C.c_void_p(_abi.bstr_alloc(_text("" if value is None else value)))
            keep.append(lambda: _abi.bstr_free(cell.value))  # what is there after the call, ours or the member's
            if ref is not None:
                after.append(lambda: setattr(ref, "value", _abi.bstr_read(cell.value)))
            return C.addressof(cell)
        if vt == _abi.VT_UNKNOWN:
            if isinstance(value, Texture) and ref is None:
                return value._addr
            if value is not None and not isinstance(value, Texture):
                raise _Bad(TYPE_MISMATCH, "a %s is no texture" % type(value).__name__)
            cell = C.c_void_p(value._ptr if value is not None else None)
            if cell.value:
                _abi.add_ref(cell.value)  # the member may release what it replaces

            def settle():  # the reference in the cell is ours: a Texture takes it or it is dropped
                t = Texture(cell.value) if cell.value else None
                cell.value = None
                if ref is not None:
                    ref.value = t
            keep.append(settle)
            return C.addressof(cell)
        if vt == _abi.VT_VARIANT:
            return self.variant(value, ref, after, keep, by_pointer=True)
        if vt == _abi.VT_SAFEARRAY:
            if not isinstance(value, (list, tuple)):
                raise _Bad(TYPE_MISMATCH, "a %s is no list" % type(value).__name__)
            holder = _abi.VARIANT()
            _late.store(list(value), holder, [], [])
            cell = C.c_void_p(holder.v.ptr)
            if ref is not None:
                after.append(lambda: setattr(ref, "value", _late.array_items(cell.value)))
            keep.append(lambda: _abi.array_destroy(cell.value))
            return C.addressof(cell)
        if vt == _abi.VT_USERDEFINED:
            record = _record(p, value)
            keep.append(lambda: record)
            return C.addressof(record)
        raise _Bad(TYPE_MISMATCH, "a parameter of type %s" % (p.chain,))

    @staticmethod
    def variant(value, ref, after, keep, by_pointer=False):
        v, inner_keep, refs = _abi.VARIANT(), [], []
        try:
            _late.store(value, v, inner_keep, refs)
        except TypeError as e:
            raise _Bad(TYPE_MISMATCH, str(e)) from None
        keep.append(lambda: (_abi.variant_clear(v) if v.vt != _abi.VT_RECORD else None, inner_keep))
        if ref is not None:
            after.append(lambda: setattr(ref, "value", value if v.vt == _abi.VT_RECORD else _late.take(v)))
        return C.addressof(v) if by_pointer else v

    @staticmethod
    def take(result):
        p, cell = result
        vt = p.base
        if vt == _abi.VT_VARIANT:
            return _late.take(cell)
        if vt == _abi.VT_BSTR:
            try:
                return _abi.bstr_read(cell.value)
            finally:
                _abi.bstr_free(cell.value)
        if vt == _abi.VT_SAFEARRAY:
            try:
                return _late.array_items(cell.value)
            finally:
                _abi.array_destroy(cell.value)
        if vt == _abi.VT_BOOL:
            return cell.value != 0
        return cell.value


# ---------------------------------------------------------------- the generated functions
_HINT = {_abi.VT_R4: "float", _abi.VT_I2: "int", _abi.VT_I4: "int", _abi.VT_UI1: "int", _abi.VT_BOOL: "bool",
         _abi.VT_BSTR: "str", _abi.VT_VARIANT: "Any", _abi.VT_UNKNOWN: "Texture", _abi.VT_SAFEARRAY: "list"}


def hint(p, returned=False):
    """The Python type of a parameter, as text: what it takes (or gives, for a result)."""
    if p.base == _abi.VT_USERDEFINED:
        h = p.record or "Any"
    else:
        h = _HINT.get(p.base, "Any")
    if returned:
        return h
    if p.base == _abi.VT_UNKNOWN:
        h = "Optional[Texture]"
    if p.by_pointer and p.base != _abi.VT_UNKNOWN and p.base != _abi.VT_USERDEFINED:
        h = "%s | Ref" % h if h != "Any" else h
    return h


def returns(spec):
    output = OUTPUTS.get(spec.name)
    if output:
        p = next(p for p in spec.params if p.name == output)
        return "Texture" if p.base == _abi.VT_UNKNOWN else p.record or "Any"
    return hint(spec.result, returned=True) if spec.result else "None"


def python_default(p):
    """The default as a Python value of the parameter's own type (0 for a float shows as 0.0)."""
    d = p.default
    if d is NO_DEFAULT:
        return d
    if p.base == _abi.VT_R4:
        return float(d)
    if p.base == _abi.VT_BOOL:
        return bool(d)
    if p.base in _RANGE:
        return int(d)
    return d


def _identifier(name):
    return name + "_" if keyword.iskeyword(name) else name


def _fast_part(p, i, env):
    """(checks, cell lines, argument expression) for a parameter the fast path takes, else None.

    The fast path calls a prototype without argument types, so ctypes converts nothing itself:
    pointers go as byref objects, whole numbers as Python ints (checked against their range
    first), floats as the argument objects c_float.from_param makes, and a float left at its
    default as one such object made once."""
    n = _identifier(p.name)
    vt = p.base
    if p.chain == (_abi.VT_PTR, _abi.VT_UNKNOWN):
        return [], [], "%s._ref" % n
    if vt not in _CTYPE or vt == _abi.VT_BOOL:
        return None
    checks = []
    if vt in _RANGE:
        lo, hi = _RANGE[vt]
        checks.append("if not %d <= %s <= %d: raise _Retry" % (lo, n, hi))
    if p.by_pointer:
        return checks, ["_c%d = _%s(%s)" % (i, _CTYPE[vt].__name__, n)], "_byref(_c%d)" % i
    if vt != _abi.VT_R4:
        return checks, [], n
    # c_float would turn a finite number beyond its range into infinity; NaN goes on too
    checks.append("if not -%r <= %s <= %r: raise _Retry" % (_FLT_MAX, n, _FLT_MAX))
    d = python_default(p)
    if d is NO_DEFAULT:
        return checks, [], "_float(%s)" % n
    env["_a%d" % i] = C.c_float.from_param(d)
    return checks, [], "(_a%d if %s is _d%d else _float(%s))" % (i, n, i, n)


def make_function(spec, fn, fast_fn, owner):
    """The Python function of one member (self first), its signature the member's own."""
    output = OUTPUTS.get(spec.name)
    general = _General(spec, fn, output)
    names = [_identifier(p.name) for p in general.visible]
    env = {"_fn": fast_fn, "_general": general, "_Retry": _Retry, "_RETRY": _RETRY, "_byref": C.byref,
           "_fail": general.fail, "_float": C.c_float.from_param}
    for t in _CTYPE.values():
        env["_" + t.__name__] = t
    signature = ["self"]
    for i, p in enumerate(general.visible):
        d = python_default(p)
        if d is NO_DEFAULT:
            signature.append(names[i])
        else:
            env["_d%d" % i] = d
            signature.append("%s=_d%d" % (names[i], i))
    call = "_general(self, (%s))" % "".join(n + ", " for n in names)
    body = None
    if output is None:
        checks, cells, args, ret = [], [], [], "None"
        for p in spec.params:
            if p.is_result:
                if p.base not in _CTYPE:
                    break
                cells.append("_r = _%s()" % _CTYPE[p.base].__name__)
                args.append("_byref(_r)")
                ret = "_r.value != 0" if p.base == _abi.VT_BOOL else "_r.value"
                continue
            part = _fast_part(p, general.visible.index(p), env)
            if part is None:
                break
            checks += part[0]
            cells += part[1]
            args.append(part[2])
        else:
            lines = checks + cells + ["_hr = _fn(self._this%s)" % "".join(", " + a for a in args)]
            body = (["try:"] + ["    " + line for line in lines] +
                    ["except _RETRY:", "    return %s" % call, "if _hr < 0:", "    raise _fail(_hr)",
                     "return %s" % ret])
    if body is None:
        body = ["return %s" % call]
    source = "def %s(%s):\n%s\n" % (spec.name, ", ".join(signature), "\n".join("    " + b for b in body))
    exec(compile(source, "<vantor %s.%s>" % (owner, spec.name), "exec"), env)
    f = env[spec.name]
    f.__qualname__ = "%s.%s" % (owner, spec.name)
    f.__annotations__ = dict({n: hint(p) for n, p in zip(names, general.visible)}, **{"return": returns(spec)})
    kind = {1: "Method", 2: "Property read", 4: "Property write"}[spec.kind]
    f.__doc__ = "%s of %s (dispatch id 0x%08X), called by its vtable slot." % (kind, owner, spec.memid & 0xFFFFFFFF)
    f.__vantor_member__ = spec
    return f


def prototypes(spec, vtable):
    """The member's slot as two ctypes functions (made once per member): one with argument types,
    for the general path, and one without, for the fast path."""
    address = C.c_void_p.from_address(vtable + spec.offset).value
    typed = C.CFUNCTYPE(_abi.HRESULT, C.c_void_p, *[_argtype(p) for p in spec.params])(address)
    return typed, C.CFUNCTYPE(_abi.HRESULT)(address)


def bind(cls, interface, members, vtable):
    """Puts every described member on `cls`: methods as functions, property reads and writes as
    properties. Returns {lower-case name: attribute name} for names written in another case."""
    getters, setters = {}, {}
    for spec in members:
        f = make_function(spec, *prototypes(spec, vtable), interface)
        if spec.kind == _abi.DISPATCH_PROPERTYGET and not spec.inputs:
            getters[spec.name] = f
        elif spec.kind == _abi.DISPATCH_PROPERTYPUT and len(spec.inputs) == 1:
            setters[spec.name] = f
        else:
            setattr(cls, spec.name, f)
    for name in set(getters) | set(setters):
        g, s = getters.get(name), setters.get(name)
        doc = (g or s).__doc__.replace("Property read", "Property").replace("Property write", "Property")
        setattr(cls, name, property(g, s, None, doc))
    return {spec.name.lower(): spec.name for spec in members}
