# The Windows zip: qen.exe and qenadmin.exe with the Qt libraries, the plugins they load at run
# time (window system, style, the ODBC SQL driver, picture formats, TLS; the embedded database has
# its own driver over the SQLite linked in), libsodium and the compiler's
# runtime libraries, laid out as Qt looks for them beside the program. Everything is named here,
# taken from the imported Qt targets and the toolchain, so any Qt for MinGW gives the same zip.

# The compiler's runtime DLLs (MinGW-w64: C++ library, unwinder, threads); MSVC builds need none.
set(QEN_WIN_RUNTIME_DLLS "")
if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "The compiler does not know where ${dll} is")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND QEN_WIN_RUNTIME_DLLS "${path}")
  endforeach()
endif()

if(QEN_SODIUM_ROOT)
  file(GLOB QEN_WIN_SODIUM_DLLS "${QEN_SODIUM_ROOT}/bin/libsodium*.dll")
  if(NOT QEN_WIN_SODIUM_DLLS)
    message(FATAL_ERROR "No libsodium DLL in ${QEN_SODIUM_ROOT}/bin")
  endif()
endif()

# Folders holding the DLLs the programs and tests load (for running them in place, e.g. under Wine).
set(QEN_WIN_DLL_DIRS "")
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
foreach(file ${qt_core_dll} ${QEN_WIN_SODIUM_DLLS} ${QEN_WIN_RUNTIME_DLLS})
  get_filename_component(dir "${file}" DIRECTORY)
  list(APPEND QEN_WIN_DLL_DIRS "${dir}")
endforeach()
list(REMOVE_DUPLICATES QEN_WIN_DLL_DIRS)

install(TARGETS qen qenadmin RUNTIME DESTINATION .)
install(FILES ${QEN_WIN_RUNTIME_DLLS} ${QEN_WIN_SODIUM_DLLS} DESTINATION .)
foreach(module Core Gui Widgets Sql Network)
  install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION .)
endforeach()
# Plugin target, folder beside the program.
set(qen_win_plugins
  QWindowsIntegrationPlugin platforms
  QWindowsVistaStylePlugin styles
  QODBCDriverPlugin sqldrivers
  QJpegPlugin imageformats
  QICOPlugin imageformats
  QGifPlugin imageformats
  QSchannelBackendPlugin tls)
while(qen_win_plugins)
  list(POP_FRONT qen_win_plugins plugin folder)
  if(TARGET Qt6::${plugin})
    install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${folder})
  elseif(plugin MATCHES "^(QWindowsIntegrationPlugin|QODBCDriverPlugin|QJpegPlugin)$")
    message(FATAL_ERROR "The Qt for Windows has no ${plugin}, which qen cannot run without")
  endif()
endwhile()
install(FILES server/mssql/01_schema.sql server/mssql/02_procedures.sql server/mssql/03_administrator.sql
              server/mssql/04_client_login.sql server/mssql/README.md
        DESTINATION mssql)

# The libraries come with their symbols; the zip needs none of them (a third of its size).
if(CMAKE_STRIP)
  install(CODE "
    file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(dll \${dlls})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip \${dll}\")
      endif()
    endforeach()")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qen)
set(CPACK_PACKAGE_VENDOR "${QEN_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dealer alliance stock sharing client")
set(CPACK_PACKAGE_FILE_NAME "qen-${PROJECT_VERSION}-win64")
set(CPACK_STRIP_FILES ON)
include(CPack)
