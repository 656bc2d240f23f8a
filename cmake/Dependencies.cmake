# The C libraries qen links, each as one target: qen::sqlite3, qen::zip, qen::xlsxwriter and
# qen::sodium. Where the system has them (Linux, MSYS2) they are found there. A cross build names
# prefixes instead: QEN_DEPS_PREFIX for static SQLite, libzip and libxlsxwriter (scripts/windows-deps
# makes one for MinGW-w64, whose system has only zlib) and QEN_SODIUM_ROOT for libsodium.
set(QEN_DEPS_PREFIX "" CACHE PATH "Prefix (include/, lib/) with static SQLite, libzip and libxlsxwriter")
set(QEN_SODIUM_ROOT "" CACHE PATH "libsodium prefix (include/, lib/, bin/) when pkg-config has none")

# A library taken from prefix: its header's folder and its library file, looked for nowhere else.
function(qen_prefixed_library target prefix header)
  cmake_parse_arguments(arg "" "" "NAMES;LINK;DEFINES" ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}" id)
  find_path(${id}_INCLUDE_DIR ${header} PATHS ${prefix}/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(${id}_LIBRARY NAMES ${arg_NAMES} PATHS ${prefix}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${id}_INCLUDE_DIR OR NOT ${id}_LIBRARY)
    message(FATAL_ERROR "${header} or its library (${arg_NAMES}) not found under ${prefix}")
  endif()
  # An imported library file (not a bare path), so that the linker gets what a static one needs after it.
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${id}_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${${id}_INCLUDE_DIR}
                        INTERFACE_LINK_LIBRARIES "${arg_LINK}" INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}")
endfunction()

# A library pkg-config knows, under its own target name.
function(qen_pkg_library target module)
  find_package(PkgConfig REQUIRED)
  string(MAKE_C_IDENTIFIER "${module}" id)
  pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  add_library(${target} ALIAS PkgConfig::${id})
endfunction()

if(QEN_DEPS_PREFIX)
  # Static libraries: what they use themselves comes along (zlib from the toolchain's root, static
  # too, so that no zlib DLL need travel with the program).
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
  qen_prefixed_library(qen::sqlite3 ${QEN_DEPS_PREFIX} sqlite3.h NAMES libsqlite3.a sqlite3)
  set(zip_system_libraries "")
  if(WIN32)
    set(zip_system_libraries bcrypt advapi32) # its random numbers
  endif()
  qen_prefixed_library(qen::zip ${QEN_DEPS_PREFIX} zip.h NAMES libzip.a zip LINK ZLIB::ZLIB ${zip_system_libraries}
                       DEFINES ZIP_STATIC)
  qen_prefixed_library(qen::xlsxwriter ${QEN_DEPS_PREFIX} xlsxwriter.h NAMES libxlsxwriter.a xlsxwriter
                       LINK ZLIB::ZLIB)
else()
  find_package(SQLite3 REQUIRED)
  add_library(qen::sqlite3 ALIAS SQLite::SQLite3)
  qen_pkg_library(qen::zip libzip)
  # Writes workbooks: the lists' export, and the import's tests and benchmark.
  qen_pkg_library(qen::xlsxwriter xlsxwriter)
endif()

if(QEN_SODIUM_ROOT)
  qen_prefixed_library(qen::sodium ${QEN_SODIUM_ROOT} sodium.h NAMES sodium.dll libsodium.dll.a sodium)
else()
  qen_pkg_library(qen::sodium libsodium)
endif()
