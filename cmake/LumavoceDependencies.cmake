# Every third-party library the project links, as imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Svg Sql Network Concurrent Test Multimedia)
find_package(QCoro6 REQUIRED COMPONENTS Core)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(POPPLER_GLIB REQUIRED IMPORTED_TARGET poppler-glib)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
# The X11 connection, to ask the window manager to activate the library window.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)

# CLD2 ships no pkg-config file.
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY NAMES cld2 REQUIRED)
add_library(Lumavoce::cld2 UNKNOWN IMPORTED)
set_target_properties(Lumavoce::cld2 PROPERTIES
  IMPORTED_LOCATION "${CLD2_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${CLD2_INCLUDE_DIR}")

# MeCab: headers and library from libmecab-dev; the dictionary compiler from mecab-utils.
find_path(MECAB_INCLUDE_DIR mecab.h REQUIRED)
find_library(MECAB_LIBRARY NAMES mecab REQUIRED)
add_library(Lumavoce::mecab UNKNOWN IMPORTED)
set_target_properties(Lumavoce::mecab PROPERTIES
  IMPORTED_LOCATION "${MECAB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${MECAB_INCLUDE_DIR}")
find_program(MECAB_DICT_INDEX mecab-dict-index PATHS /usr/lib/mecab /usr/libexec/mecab REQUIRED)

# ONNX Runtime, unpacked by scripts/setup into .deps/onnxruntime.
set(LUMAVOCE_ORT_ROOT "${CMAKE_SOURCE_DIR}/.deps/onnxruntime" CACHE PATH "ONNX Runtime folder")
find_path(ORT_INCLUDE_DIR onnxruntime_cxx_api.h PATHS "${LUMAVOCE_ORT_ROOT}/include" NO_DEFAULT_PATH REQUIRED)
find_library(ORT_LIBRARY NAMES onnxruntime PATHS "${LUMAVOCE_ORT_ROOT}/lib" NO_DEFAULT_PATH REQUIRED)
add_library(Lumavoce::onnxruntime SHARED IMPORTED)
set_target_properties(Lumavoce::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ORT_LIBRARY}"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${ORT_INCLUDE_DIR}")

find_package(benchmark QUIET)

# The openssl command makes the throwaway certificates of the loopback TLS test server.
find_program(LUMAVOCE_OPENSSL_COMMAND openssl REQUIRED)

# Python with Debian's onnx module, for generated model fixtures.
set(LUMAVOCE_FIXTURE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python that has the onnx module")

# qpdf warns unless told which PointerHolder behaviour we use; we use none of it.
set_property(TARGET PkgConfig::QPDF APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)

# The English word-class table is generated from festlex-poslex's word list, unpacked by
# scripts/setup into .deps/festlex-poslex (University of Edinburgh licence; converted to a tag table).
set(LUMAVOCE_POSLEX_FILE "${CMAKE_SOURCE_DIR}/.deps/festlex-poslex/wsj.wp39.poslexR" CACHE FILEPATH
    "festlex-poslex word list")
if(NOT EXISTS "${LUMAVOCE_POSLEX_FILE}")
  message(FATAL_ERROR "Missing ${LUMAVOCE_POSLEX_FILE}: run scripts/setup")
endif()

# The message bus daemon, for the test that talks to a fake desktop portal on a private bus.
find_program(LUMAVOCE_DBUS_DAEMON dbus-daemon REQUIRED)
