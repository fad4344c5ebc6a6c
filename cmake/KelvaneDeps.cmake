# Every outside library, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Iconv REQUIRED)
find_package(GTest REQUIRED)
find_package(spdlog REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(Lua51 REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Test)
if(KELVANE_BENCH)
    find_package(benchmark REQUIRED)
endif()

# libzip's CMake config names command-line tools Debian ships separately;
# pkg-config has no such trap.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The crash reporter: unwinding in the signal handler, names at the next start.
pkg_check_modules(LIBUNWIND REQUIRED IMPORTED_TARGET libunwind)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

# tolua++ ships neither a CMake file nor a .pc file.
find_program(TOLUAPP_EXECUTABLE NAMES tolua++5.1 REQUIRED)
find_path(TOLUAPP_INCLUDE_DIR tolua++.h REQUIRED)
find_library(TOLUAPP_LIBRARY NAMES tolua++5.1 REQUIRED)
add_library(toluapp STATIC IMPORTED)
set_target_properties(toluapp PROPERTIES
    IMPORTED_LOCATION ${TOLUAPP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES "${TOLUAPP_INCLUDE_DIR};${LUA_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${LUA_LIBRARIES}")
add_library(lua51 INTERFACE)
target_include_directories(lua51 INTERFACE ${LUA_INCLUDE_DIR})
target_link_libraries(lua51 INTERFACE ${LUA_LIBRARIES})
