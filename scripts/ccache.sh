# Sourced by the build scripts after $root is set: CMake arguments that put
# ccache in front of the compiler when it is installed (ccache_args, empty
# otherwise). The cache is ccache's own, in the user's home (~/.cache/ccache
# unless configured), so clean builds on one machine reuse earlier runs.
# Only C++ is compiled, so only the C++ launcher is set.
ccache_args=()
if command -v ccache >/dev/null 2>&1; then
  ccache_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths under the checkout hash as relative ones, so the plain, sanitizer and
  # fuzz builds and other checkouts share entries; a configured base_dir wins.
  if [[ -z "${CCACHE_BASEDIR:-}" && -z "$(ccache -k base_dir 2>/dev/null)" ]]; then
    export CCACHE_BASEDIR="$root"
  fi
  # Debug info names the build folder; leaving it out of the hash lets a fresh
  # clone in another folder reuse the entries.
  export CCACHE_NOHASHDIR=1
fi
