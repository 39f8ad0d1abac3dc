import os
import re
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest
from hypothesis import settings

REPO = Path(__file__).resolve().parents[2]

settings.register_profile("default", deadline=None, max_examples=200)
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", "default"))

# Differences at the edges of the magnitude classes (first and last magnitude
# of each class), which the coder must place exactly.
CLASS_EDGES = [0, 1, 16, 17, 48, 49, 112, 113, 240, 241, 752, 753, 1776, 1777, 3824, 3825,
               2**31 - 1, 2**31]


def from_differences(first, differences):
    """uint32 values whose neighbour differences (mod 2^32) are the ones given."""
    steps = np.array([first, *differences], dtype=np.int64).astype(np.uint32)
    return np.cumsum(steps, dtype=np.uint32)


def example_blocks():
    """(name, values, block) of the reference blocks the C++ tests hold."""
    text = (REPO / "tests" / "example_blocks.h").read_text()
    # The blocks spell the stream's common start as kStreamStart.
    start = re.search(r'kStreamStart = "([0-9a-f ]*)"', text)
    text = text.replace("kStreamStart", '"%s"' % (start.group(1) if start else ""))
    found = []
    pieces = r'(?:std::string\(|\)|\+|"[0-9a-f ]*"|\s)+'
    for name, values, hexes in re.findall(r'\{"(\w+)",\s*\{([^}]*)\},\s*(' + pieces + r')\}', text):
        numbers = [int(v.rstrip("uU")) for v in values.replace(",", " ").split()]
        block = bytes.fromhex("".join(re.findall(r'"([0-9a-f ]*)"', hexes)).replace(" ", ""))
        found.append((name, np.array(numbers, dtype=np.uint32), block))
    assert len(found) >= 5, "tests/example_blocks.h changed its layout"
    return found


C_HOST = r"""
/* Compresses the native 32-bit words of one file into one block, through the
 * module loaded by its path, and writes the block to another file. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef void* (*CreateFn)(void);
typedef uint8_t (*CompressFn)(void*, const uint32_t*, uint32_t, uint8_t**, uint32_t*);

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 3; }
    CreateFn create = (CreateFn)dlsym(lib, "QuorCompressor_Create");
    CompressFn compress = (CompressFn)dlsym(lib, "QuorCompressor_CompressUInt32");
    FILE* in = fopen(argv[2], "rb");
    if (!create || !compress || !in) return 4;
    static uint32_t values[1 << 20];
    uint32_t count = (uint32_t)fread(values, 4, 1 << 20, in);
    uint8_t* block; uint32_t length;
    if (!compress(create(), values, count, &block, &length)) return 5;
    FILE* out = fopen(argv[3], "wb");
    if (!out || fwrite(block, 1, length, out) != length || fclose(out) != 0) return 6;
    return 0;
}
"""


@pytest.fixture(scope="session")
def c_compress(tmp_path_factory):
    """A function that compresses an array with a C program that loads the
    same module, for comparing blocks byte for byte."""
    import quor

    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None or os.name == "nt":
        pytest.skip("no C compiler for the C host")
    work = tmp_path_factory.mktemp("c-host")
    (work / "host.c").write_text(C_HOST)
    subprocess.run([compiler, "-O1", "-o", str(work / "host"), str(work / "host.c"), "-ldl"], check=True)
    module = quor.default_module().path

    def compress(values):
        values = np.ascontiguousarray(values, dtype=np.uint32)
        assert values.size <= 1 << 20
        (work / "in").write_bytes(values.tobytes())
        subprocess.run([str(work / "host"), module, str(work / "in"), str(work / "out")], check=True)
        return (work / "out").read_bytes()

    return compress
