# Sourced by scripts/run and scripts/test: the job count and the compiler cache.
# ZELV_JOBS sets how many compile and test jobs run at once (default: every processor).
jobs=${ZELV_JOBS:-$(nproc)}
cmake_launcher=()
# ccache (installed by scripts/setup) keeps its cache in the user's cache folder (~/.cache/ccache
# unless configured otherwise), so a fresh clone on the same machine reuses what an earlier build
# compiled: paths are hashed relative to the clone.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  # The tests' batches take their libraries' headers precompiled: ccache caches such a compile only
  # when told that the header's macros and time stamps are accounted for (it hashes the header itself).
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
  cmake_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
