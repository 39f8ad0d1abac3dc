"""Builds the compressor module from the surrounding checkout with CMake and
ships it inside the `quor` package, next to the Python code that loads it.

    pip install --no-build-isolation ./python

Environment:
    QUOR_CMAKE_ARGS   extra arguments for the CMake configure step, split like
                      a shell command line (e.g. a tool chain file, which
                      builds the Windows DLL instead)
    CMAKE_BUILD_PARALLEL_LEVEL   build jobs (default 2)
"""
import glob
import os
import re
import shlex
import shutil
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # building without wheel: no wheel tag to fix
    bdist_wheel = None

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
MODULE_PATTERN = "Compressor_*"
MODULE_SUFFIXES = (".so", ".dll", ".dylib")


def project_version():
    cmake_lists = SOURCE / "CMakeLists.txt"
    try:
        text = cmake_lists.read_text(encoding="utf-8")
    except OSError:
        raise SystemExit(
            f"quor: {cmake_lists} not found; the package builds the compressor module from the "
            "checkout around it, so install it from there (pip install --no-build-isolation ./python)")
    match = re.search(r"project\(\s*QuorCompressor\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise SystemExit(f"quor: {cmake_lists} is not the compressor's top-level CMake file")
    return match.group(1)


class BuildWithModule(build_py):
    """build_py that also builds the module (Release, library only) and
    copies it into the package."""

    def run(self):
        super().run()
        build_dir = Path(self.get_finalized_command("build").build_temp) / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DQUOR_BUILD_TESTS=OFF", "-DQUOR_BUILD_TOOLS=OFF", "-DQUOR_BUILD_BENCH=OFF"]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("QUOR_CMAKE_ARGS", ""))
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        self.spawn(configure)
        self.spawn(["cmake", "--build", str(build_dir), "--target", "quor_compressor", "--parallel", jobs])

        modules = [p for p in glob.glob(str(build_dir / MODULE_PATTERN)) if p.endswith(MODULE_SUFFIXES)]
        if len(modules) != 1:
            raise SystemExit(f"quor: expected one compressor module in {build_dir}, found {modules or 'none'}")
        target = Path(self.build_lib) / "quor"
        target.mkdir(parents=True, exist_ok=True)
        for old in glob.glob(str(target / MODULE_PATTERN)):
            os.remove(old)
        self.copy_file(modules[0], str(target / Path(modules[0]).name))


commands = {"build_py": BuildWithModule}

if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """The wheel carries a native module but no Python extension: it fits
        any Python 3 on one platform."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = PlatformWheel

setup(version=project_version(), cmdclass=commands)
