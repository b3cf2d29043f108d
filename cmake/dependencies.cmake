# Every library comes from the machine (scripts/setup installs it); V8 comes from
# Debian's libnode unpacked into .deps/ because it conflicts with the system Node.js.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Test)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
find_package(mimalloc 2.0 REQUIRED)

# Every program here allocates through mimalloc: a session's lines are made on
# its thread and freed on the window's, which glibc's per-thread arenas serve
# badly (each such free takes the other arena's lock). Linked as a shared library
# ahead of libc, it takes malloc and free over for the whole process. An
# AddressSanitizer build keeps the sanitizer's own allocator.
add_library(tavrin_allocator INTERFACE)
if(TAVRIN_ASAN)
  target_compile_definitions(tavrin_allocator INTERFACE TAVRIN_SYSTEM_MALLOC)
else()
  target_link_libraries(tavrin_allocator INTERFACE "-Wl,--push-state,--no-as-needed" mimalloc "-Wl,--pop-state")
endif()

add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)

# Debian builds cpp-httplib as a shared library (with TLS and compression on).
add_library(httplib INTERFACE)
target_link_libraries(httplib INTERFACE PkgConfig::CPP_HTTPLIB Threads::Threads)

set(V8_ROOT "${CMAKE_SOURCE_DIR}/.deps/v8/usr")
file(GLOB V8_LIBNODE "${V8_ROOT}/lib/*/libnode.so")
if(NOT V8_LIBNODE)
  message(FATAL_ERROR "V8 not found under ${V8_ROOT}: run scripts/setup")
endif()
get_filename_component(V8_LIBDIR "${V8_LIBNODE}" DIRECTORY)
add_library(v8 SHARED IMPORTED GLOBAL)
set_target_properties(v8 PROPERTIES
  IMPORTED_LOCATION "${V8_LIBNODE}"
  INTERFACE_INCLUDE_DIRECTORIES "${V8_ROOT}/include/node"
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${V8_ROOT}/include/node")
set(CMAKE_BUILD_RPATH "${V8_LIBDIR}")
set(CMAKE_INSTALL_RPATH "${V8_LIBDIR}")

# QScintilla (the automation editor's code editor) ships no CMake package.
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATH_SUFFIXES qt6 REQUIRED)
add_library(qscintilla INTERFACE)
target_include_directories(qscintilla SYSTEM INTERFACE ${QSCINTILLA_INCLUDE_DIR})
target_link_libraries(qscintilla INTERFACE ${QSCINTILLA_LIBRARY} Qt6::Widgets)
