"""Errors of calls into the engine. Every one is a VantorError; a wrong type is also a TypeError,
a number out of range also an OverflowError, a value the member refuses also a ValueError."""

_STATUS = {
    0x80004001: "not implemented",
    0x80004002: "no such interface",
    0x80004003: "invalid pointer",
    0x80004005: "unspecified failure",
    0x8007000E: "out of memory",
    0x80070057: "invalid argument",
    0x80040110: "class cannot be aggregated",
    0x80040111: "class not available",
    0x80040154: "class not registered",
    0x80020001: "unknown interface",
    0x80020003: "member not found",
    0x80020004: "argument not found",
    0x80020005: "type mismatch",
    0x80020006: "unknown name",
    0x8002000A: "overflow",
    0x8002000B: "bad index",
    0x8002000E: "wrong number of arguments",
    0x8002000F: "argument not optional",
    0x800A0005: "invalid procedure call",
    0x800A0006: "overflow",
    0x800A000D: "type mismatch",
}

TYPE_MISMATCH = -2147352571  # 0x80020005
OVERFLOW = -2147352566  # 0x8002000A
BAD_PARAM_COUNT = -2147352562  # 0x8002000E
NOT_OPTIONAL = -2147352561  # 0x8002000F


def status_text(hresult):
    """The status's name and number, e.g. "type mismatch (0x80020005)"."""
    code = hresult & 0xFFFFFFFF
    name = _STATUS.get(code)
    return "%s (0x%08X)" % (name, code) if name else "status 0x%08X" % code


class VantorError(Exception):
    """A call the engine refused. `hresult` is its status, `member` the member's name, `argument`
    the 1-based position of the argument at fault among those the caller passes (None when no
    single one is) and `argument_name` its name."""

    def __init__(self, hresult, member, argument=None, text=None, argument_name=None):
        self.hresult = hresult
        self.member = member
        self.argument = argument
        self.argument_name = argument_name
        if text is None:
            where = ""
            if argument_name:
                where = ", argument %s" % argument_name + (" (%d)" % argument if argument else "")
            elif argument:
                where = ", argument %d" % argument
            text = "%s%s: %s" % (member, where, status_text(hresult))
        super().__init__(text)


class VantorTypeError(VantorError, TypeError):
    """A value of the wrong type, a missing or extra argument."""


class VantorOverflowError(VantorError, OverflowError):
    """A number out of the argument's range."""


class VantorValueError(VantorError, ValueError):
    """A value the member refuses."""


class VantorMemoryError(VantorError, MemoryError):
    """The engine ran out of memory."""


_KIND = {0x80020005: VantorTypeError, 0x800A000D: VantorTypeError, 0x8002000E: VantorTypeError,
         0x8002000F: VantorTypeError, 0x80020004: VantorTypeError,
         0x8002000A: VantorOverflowError, 0x800A0006: VantorOverflowError,
         0x80070057: VantorValueError, 0x800A0005: VantorValueError, 0x80004003: VantorValueError,
         0x8007000E: VantorMemoryError}


def error(hresult, member, argument=None, argument_name=None, detail=None):
    """The exception for a failed call: its class follows the status."""
    cls = _KIND.get(hresult & 0xFFFFFFFF, VantorError)
    e = cls(hresult, member, argument, argument_name=argument_name)
    if detail:
        e.args = ("%s: %s" % (e.args[0], detail),)
    return e
