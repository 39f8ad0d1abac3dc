"""Builds the compressor module (and, when HDF5's C library is there, the
HDF5 filter plugin) with CMake and ships them inside the `quor` package, next
to the Python code that loads them.

    pip install --no-build-isolation ./python        (from a checkout)
    python3 -m build --sdist --no-isolation python   (a source distribution)
    pip install --no-build-isolation quor-*.tar.gz   (from one, anywhere)

The C++ sources come from the checkout around this folder, or, in a source
distribution, from its csrc/ folder, which the sdist command fills with the
parts of the checkout the library's build needs.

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
from setuptools.command.sdist import sdist

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # building without wheel: no wheel tag to fix
    bdist_wheel = None

HERE = Path(__file__).resolve().parent
# The C++ sources: csrc/ in a source distribution, else the checkout.
SOURCE = HERE / "csrc" if (HERE / "csrc" / "CMakeLists.txt").exists() else HERE.parent
# What of the checkout a source distribution carries: enough to build the
# library and the filter plugin (the top-level CMake file builds the sample
# host in examples/ too).
SOURCE_PARTS = ["CMakeLists.txt", "cmake", "include", "src", "hdf5", "examples"]
MODULE_PATTERN = "Compressor_*"
MODULE_SUFFIXES = (".so", ".dll", ".dylib")
PLUGIN_FILE_NAME = "libH5Zquor.so"


def project_version():
    cmake_lists = SOURCE / "CMakeLists.txt"
    try:
        text = cmake_lists.read_text(encoding="utf-8")
    except OSError:
        raise SystemExit(
            f"quor: {cmake_lists} not found; the package builds the compressor module from the "
            "checkout around it or from a source distribution's csrc/ folder")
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
        cache = (build_dir / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
        with_plugin = re.search(r"^QUOR_BUILD_HDF5:BOOL=(ON|TRUE|1|YES)$", cache, re.M | re.I) is not None
        targets = ["quor_compressor"] + (["h5z_quor"] if with_plugin else [])
        self.spawn(["cmake", "--build", str(build_dir), "--target", *targets, "--parallel", jobs])

        modules = [p for p in glob.glob(str(build_dir / MODULE_PATTERN)) if p.endswith(MODULE_SUFFIXES)]
        if len(modules) != 1:
            raise SystemExit(f"quor: expected one compressor module in {build_dir}, found {modules or 'none'}")
        target = Path(self.build_lib) / "quor"
        target.mkdir(parents=True, exist_ok=True)
        for old in glob.glob(str(target / MODULE_PATTERN)) + glob.glob(str(target / PLUGIN_FILE_NAME)):
            os.remove(old)
        self.copy_file(modules[0], str(target / Path(modules[0]).name))
        if with_plugin:
            # Its run path starts at its own folder, where the module now lies.
            self.copy_file(str(build_dir / "hdf5" / PLUGIN_FILE_NAME), str(target / PLUGIN_FILE_NAME))
        else:
            print("quor: HDF5's C library not found (Debian: libhdf5-dev): no HDF5 filter plugin")


class SdistWithSources(sdist):
    """sdist that also carries the library's sources in csrc/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        csrc = Path(base_dir) / "csrc"
        for part in SOURCE_PARTS:
            source = SOURCE / part
            if source.is_dir():
                shutil.copytree(source, csrc / part,
                                ignore=shutil.ignore_patterns("tests", "__pycache__", "*.swp"))
            else:
                csrc.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, csrc / part)


commands = {"build_py": BuildWithModule, "sdist": SdistWithSources}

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
