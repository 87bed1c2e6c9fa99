# Shared settings of the scripts: the checkout, ccache sharing across clones.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Precompiled headers: ccache hashes the header itself, not the time it was built.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc 2>/dev/null || echo 2)
# A sanitizer build of a large unity source takes up to ~1.5 GB: on a machine with many cores and
# little memory, fewer jobs than cores keep the compiler from being killed for want of memory.
mem_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
if [ "${mem_kb:-0}" -gt 0 ]; then
  mem_jobs=$(( mem_kb / 1500000 ))
  [ "$mem_jobs" -lt 1 ] && mem_jobs=1
  [ "$mem_jobs" -lt "$jobs" ] && jobs=$mem_jobs
fi

# configure BUILD_DIR [cmake options...]: (re)configures the build folder with these options.
configure() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}
