"""Writes the package's type hints (__init__.pyi) from what the loaded library describes, so an
editor completes the members and their arguments:

    python3 -m vantor._stubs > vantor/__init__.pyi
"""
import sys

from . import Engine, Extra, MP3Player, _abi, _binding
from ._typeinfo import NO_DEFAULT

_HEAD = '''# Type hints of the vantor package; written by `python3 -m vantor._stubs` from the members the
# library describes.
from typing import Any, Optional

from ._abi import RECT as RECT, Mouse as Mouse
from ._values import Ref as Ref, Texture as Texture
from .errors import (VantorError as VantorError, VantorOverflowError as VantorOverflowError,
                     VantorTypeError as VantorTypeError, VantorValueError as VantorValueError)
from .keys import *

def library_path() -> str: ...
def load_library() -> Any: ...

class Window:
    handle: int
    close_requested: bool
    def __init__(self, caption: str, width: int = ..., height: int = ...) -> None: ...
    def close(self) -> None: ...

class by_name:
    def __init__(self, obj: Any) -> None: ...
    def __getattr__(self, name: str) -> Any: ...
'''


def _class(cls):
    cls._describe()
    lines = ["", "class %s:" % cls.__name__, '    """%s"""' % cls.__doc__, "    def __init__(self) -> None: ..."]
    props = {}
    for spec in cls._members:
        if spec.kind == _abi.DISPATCH_PROPERTYGET and not spec.inputs:
            props.setdefault(spec.name, [None, False])[0] = _binding.returns(spec)
        elif spec.kind == _abi.DISPATCH_PROPERTYPUT and len(spec.inputs) == 1:
            props.setdefault(spec.name, [None, False])[1] = True
    for spec in cls._members:
        if spec.name in props:
            if spec.kind == _abi.DISPATCH_PROPERTYGET:
                kind, writable = props[spec.name]
                lines.append("    @property")
                lines.append("    def %s(self) -> %s: ..." % (spec.name, kind or "Any"))
                if writable:
                    lines.append("    @%s.setter" % spec.name)
                    lines.append("    def %s(self, value: %s) -> None: ..." % (spec.name, kind or "Any"))
            continue
        args = ["self"]
        output = _binding.OUTPUTS.get(spec.name)
        for p in spec.inputs:
            if p.name == output:
                continue
            d = _binding.python_default(p)
            args.append("%s: %s" % (p.name, _binding.hint(p)) + ("" if d is NO_DEFAULT else " = %r" % (d,)))
        lines.append("    def %s(%s) -> %s: ..." % (spec.name, ", ".join(args), _binding.returns(spec)))
    return lines


def stubs():
    """The text of __init__.pyi."""
    lines = _HEAD.splitlines()
    for cls in (Engine, Extra, MP3Player):
        lines += _class(cls)
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.stdout.write(stubs())
