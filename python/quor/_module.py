"""Finding and loading the compressor module, and the C signatures of its
seven functions.

The module is an ordinary shared library (a DLL on Windows) loaded by its
file name through ctypes. Calls through ctypes.CDLL / WinDLL release the
interpreter lock for the duration of the foreign call, so other Python
threads keep running while the library works.
"""
from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Callable, Optional, Union

IDENTITY = "7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294"
DESCRIPTION = "Variable VLI based compressor"

#: Largest number of values one block holds (QUOR_COMPRESSOR_MAX_COUNT).
MAX_COUNT = 52377643

if sys.platform == "win32":
    _SUFFIX = ".dll"
elif sys.platform == "darwin":
    _SUFFIX = ".dylib"
else:
    _SUFFIX = ".so"

#: The module's file name on this platform.
MODULE_FILE_NAME = "Compressor_" + IDENTITY + _SUFFIX

# On Windows the functions are declared __stdcall, which on x86-64 is the one
# calling convention; WinDLL also keeps a 32-bit build right.
_Loader = ctypes.WinDLL if os.name == "nt" else ctypes.CDLL

_u8p = ctypes.POINTER(ctypes.c_uint8)
_u32p = ctypes.POINTER(ctypes.c_uint32)

_SIGNATURES = {
    "QuorCompressor_GetGUID": (ctypes.c_char_p, []),
    "QuorCompressor_Description": (ctypes.c_char_p, []),
    "QuorCompressor_Create": (ctypes.c_void_p, []),
    "QuorCompressor_Delete": (None, [ctypes.c_void_p]),
    "QuorCompressor_CompressUInt32": (
        ctypes.c_uint8,
        [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(_u8p), _u32p]),
    "QuorCompressor_DecompressUInt32": (
        ctypes.c_uint8,
        [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(_u32p), _u32p]),
    "QuorCompressor_GetLastError": (ctypes.c_char_p, [ctypes.c_void_p]),
}


class ModuleError(OSError):
    """The compressor module could not be found or loaded, or the file loaded
    is not the compressor module."""


def default_module_path() -> str:
    """Where the installed package keeps its module: beside this file."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), MODULE_FILE_NAME)


class Module:
    """A loaded compressor module and its seven functions.

    `path` names the module file; by default the one installed with this
    package. Loading checks that the file exports the seven functions and
    identifies itself with the compressor's identity string.
    """

    # The seven functions, by their names without the QuorCompressor_ prefix.
    GetGUID: Callable[[], bytes]
    Description: Callable[[], bytes]
    Create: Callable[[], Optional[int]]
    Delete: Callable[[Optional[int]], None]
    CompressUInt32: Callable[..., int]
    DecompressUInt32: Callable[..., int]
    GetLastError: Callable[[Optional[int]], bytes]

    def __init__(self, path: Union[str, "os.PathLike[str]", None] = None) -> None:
        path = default_module_path() if path is None else os.path.abspath(os.fspath(path))
        self.path: str = path
        if not os.path.isfile(path):
            raise ModuleError(f"quor: no compressor module at {path}")
        try:
            dll = _Loader(path)
        except OSError as error:
            raise ModuleError(f"quor: cannot load the compressor module {path}: {error}") from error
        for name, (restype, argtypes) in _SIGNATURES.items():
            try:
                function = getattr(dll, name)
            except AttributeError:
                raise ModuleError(f"quor: {path} is not the compressor module: it does not export {name}") from None
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name[len("QuorCompressor_"):], function)
        self._dll = dll
        identity = self.GetGUID().decode("ascii", "replace")
        if identity != IDENTITY:
            raise ModuleError(f"quor: {path} is not the compressor module: it identifies itself as "
                              f"{identity!r}, not {IDENTITY!r}")

    @property
    def description(self) -> str:
        """The module's description, "Variable VLI based compressor"."""
        return self.Description().decode("ascii", "replace")

    def __repr__(self) -> str:
        return f"quor.Module({self.path!r})"


_default: Optional[Module] = None
_default_lock = threading.Lock()


def default_module() -> Module:
    """The module that compress(), decompress() and Compressor() use unless
    told otherwise; loaded on first use."""
    global _default
    module = _default
    if module is None:
        with _default_lock:
            if _default is None:
                _default = Module()
            module = _default
    return module


def use_module(path: Union[Module, str, "os.PathLike[str]"]) -> Module:
    """Loads the module at `path` and makes it the default for everything
    created afterwards (the module-level functions switch at their next call).
    Returns the loaded Module."""
    global _default
    module = path if isinstance(path, Module) else Module(path)
    with _default_lock:
        _default = module
    return module
