# Installs the Debian packages the build needs when any is missing.
# Sourced by run.sh and test.sh; the package lists are the one place they are named.
ZU_BUILD_PACKAGES="build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev \
  libfarmhash-dev libboost-dev libboost-filesystem-dev libboost-locale-dev libboost-iostreams-dev \
  libboost-system-dev libjpeg62-turbo-dev libraw-dev libexif-dev libopencv-core-dev \
  libopencv-imgproc-dev libbenchmark-dev libzbar-dev libzxing-dev \
  libconcurrentqueue-dev libfast-float-dev libspdlog-dev rapidjson-dev qtbase5-dev libqt5svg5-dev libxcb1-dev libusb-1.0-0-dev libzmq3-dev python3-dev \
  libimgui-dev libfreetype-dev fonts-dejavu-core fonts-material-design-icons-iconfont \
  libvips-dev ccache lld"  # libvips: the optimised tree's pyramid benchmark runs it as its baseline
# What the window needs to run on a machine without a desktop: a virtual display
# (xvfb-run, which needs xauth) and Mesa's software OpenGL for the display; and
# xdpyinfo (x11-utils), with which run.sh asks whether a display opens.
ZU_RUN_PACKAGES="xvfb xauth libgl1-mesa-dri x11-utils"
ZU_TEST_PACKAGES="clang libclang-rt-14-dev locales bsdextrautils qrencode zint python3 iproute2 python3-zmq libjpeg-turbo-progs \
  xvfb xauth libgl1-mesa-dri libxcb1-dev dbus-daemon x11-utils openbox"

zu_install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# ZU_COMPILER_CACHE: the CMake options that put the compiler cache in front of the
# compilers when it is installed (none otherwise: the build is the same without it).
# The base folder stays off, whatever ccache's own settings say: it hands the
# compiler relative paths, which the prefix map that shortens assertion texts to
# repository paths would then miss.
zu_compiler_cache() {
  ZU_COMPILER_CACHE=()
  command -v ccache >/dev/null 2>&1 || return 0
  export CCACHE_BASEDIR=
  ZU_COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
