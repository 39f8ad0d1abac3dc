# The Python package: a virtual environment on Debian's interpreter (with
# Debian's numpy, numcodecs, zarr, pytest and hypothesis), the package
# installed from this checkout as its README says (pip builds the module with
# CMake), then its tests against the installed copy. About a minute.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-build-isolation --no-index ./python
# Run from outside the checkout so that `import quor` finds the installed package.
checkout=$PWD
cd "$work"
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$checkout/python/tests"
