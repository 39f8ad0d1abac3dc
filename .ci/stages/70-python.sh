# The Python package: a source distribution built from this checkout, then
# installed from it, outside the checkout, into a virtual environment on
# Debian's interpreter (with Debian's numpy, numcodecs, zarr, h5py, Dask,
# xarray, pytest and hypothesis) as python/README.md says: pip builds the
# library and the HDF5 filter plugin from the sdist's sources with CMake.
# Then the tests against the installed copy: arrays, the codec and numcodecs'
# checks, the filter through h5py, Dask on two worker processes, xarray.
# About a minute and a half.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checkout=$PWD
/usr/bin/python3 -m build --sdist --no-isolation --outdir "$work/dist" python >/dev/null
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
cd "$work"  # so that neither the build nor `import quor` sees the checkout
"$work/venv/bin/pip" install --no-build-isolation --no-index "$work"/dist/quor-*.tar.gz
# CI has HDF5's C library, so the package must carry the plugin.
"$work/venv/bin/python" -c "import quor.hdf5; print('HDF5 filter plugin:', quor.hdf5.plugin_path())"
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$checkout/python/tests"
