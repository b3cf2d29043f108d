#!/usr/bin/env python3
"""The layers on small builds made with the real library helper: a tree that keeps
the rules builds and passes scripts/check-layers, and each breach is refused,
either by the build (a header the target's include folders do not offer) or by
the check, naming the unit, what it reached and the way there."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
CHECK = REPO / "scripts" / "check-layers"
HELPER = (REPO / "cmake" / "tavrin_library.cmake").read_text()
QT_CORE = sorted(glob.glob("/usr/lib/*/libQt6Core.so"))[0]
QT_CONFIG = sorted(glob.glob("/usr/include/*/qt6/QtCore/qtcore-config.h"))[0]


class Link(str):
    """A file of the tree that is a symbolic link to the given path."""


CORE_CMAKE = ("configure_file(info.h.in ${CMAKE_BINARY_DIR}/generated/info.h)\n"
              "tavrin_library(tavrin_core PUBLIC_HEADERS session.h session/runtime/actions.h\n"
              "  DEPS tavrin_map platform_logging TEST_DEPS tavrin_test_support)\n"
              "target_include_directories(tavrin_core PRIVATE ${CMAKE_BINARY_DIR}/generated)\n")
UI_CMAKE = ("tavrin_library(tavrin_ui DEPS tavrin_core platform_gui Qt6::Core)\n"
            "tavrin_plain_headers(tavrin_ui_plain_state HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/src/components/pane.h\n"
            "                     SEES tavrin_ui_internals tavrin_core)\n")

# A tree that keeps every rule: each layer's library, core's private session
# header, a state header compiled alone, core's tests and a benchmark.
SOUND = {
    "CMakeLists.txt": "cmake_minimum_required(VERSION 3.25)\nproject(fixture CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
                      'file(WRITE "${CMAKE_BINARY_DIR}/.cmake/api/v1/query/codemodel-v2" "")\n'
                      "find_package(Qt6 REQUIRED COMPONENTS Core)\ninclude(GoogleTest)\n"
                      "add_library(tavrin_test_main INTERFACE)\nadd_library(tavrin_allocator INTERFACE)\n"
                      "add_library(GTest::gtest INTERFACE IMPORTED)\nadd_library(GTest::gmock INTERFACE IMPORTED)\n"
                      "include(cmake/tavrin_library.cmake)\n"
                      "foreach(folder test_support platform/logging platform/gui map core ui bench)\n"
                      "  add_subdirectory(${folder})\nendforeach()\n",
    "cmake/tavrin_library.cmake": HELPER,
    "platform/logging/CMakeLists.txt": "tavrin_library(platform_logging)\n",
    "platform/logging/src/logging.h": "#pragma once\ninline int log_level() { return 1; }\n",
    "platform/logging/src/logging.cpp": '#include "platform/logging/src/logging.h"\nint logged() { return log_level(); }\n',
    "platform/gui/CMakeLists.txt": "tavrin_library(platform_gui DEPS platform_logging Qt6::Core)\n",
    "platform/gui/src/send.h": "#pragma once\n#include <QtCore/qtcore-config.h>\n",
    "platform/gui/src/send.cpp": '#include "platform/gui/src/send.h"\nint sent() { return 0; }\n',
    "map/CMakeLists.txt": "tavrin_library(tavrin_map DEPS platform_logging)\n",
    "map/src/mapper.h": '#pragma once\n#include "platform/logging/src/logging.h"\n',
    "map/src/mapper.cpp": '#include "map/src/mapper.h"\nint mapped() { return log_level(); }\n',
    "core/CMakeLists.txt": CORE_CMAKE,
    "core/info.h.in": "#pragma once\n",
    "core/src/session.h": '#pragma once\n#include "core/src/session/runtime/actions.h"\n#include "map/src/mapper.h"\n',
    "core/src/session.cpp": '#include "core/src/session.h"\n#include "core/src/session/runtime/inner.h"\n#include "info.h"\n'
                            "int session() { return 0; }\n",
    "core/src/session/runtime/actions.h": "#pragma once\nstruct Send {};\n",
    "core/src/session/runtime/inner.h": "#pragma once\nstruct Inner {};\n",
    "core/tests/session_test.cpp": '#include "core/src/session/runtime/inner.h"\n#include "test_support/src/home.h"\n'
                                   "int main() {}\n",
    "test_support/CMakeLists.txt": 'file(GLOB headers "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")\n'
                                   "tavrin_include_tree(tavrin_test_support_headers ${headers})\n"
                                   "add_library(tavrin_test_support STATIC src/home.cpp)\n"
                                   "target_link_libraries(tavrin_test_support PUBLIC tavrin_test_support_headers)\n",
    "test_support/src/home.h": "#pragma once\n",
    "test_support/src/home.cpp": '#include "test_support/src/home.h"\nint home() { return 0; }\n',
    "ui/CMakeLists.txt": UI_CMAKE,
    "ui/src/components/pane.h": '#pragma once\n#include "core/src/session.h"\n',
    "ui/src/view.cpp": '#include "ui/src/components/pane.h"\n#include "platform/gui/src/send.h"\n'
                       "int view() { return 0; }\n",
    "bench/CMakeLists.txt": "add_executable(bench_pane pane.cpp)\n"
                            "target_link_libraries(bench_pane PRIVATE tavrin_ui tavrin_core_internals tavrin_test_support)\n",
    "bench/pane.cpp": '#include "core/src/session/runtime/inner.h"\n#include "test_support/src/home.h"\n'
                      '#include "ui/src/components/pane.h"\nint main() {}\n',
}

INCLUDES_ONLY = "core/ includes only core/, jsx_widgets/, map/, platform/"
NO_QT = "core/ never reaches Qt"
QT_CORE_LINKED = f"tavrin_core_tests links {os.path.realpath(QT_CORE)}"

# Each breach added to the sound tree: what refuses it ("build" or "check"), and
# what the refusal says (every text must appear).
BREACHES = [
    # By path.
    ("a path up and over from the root", {"core/src/up.cpp": '#include "core/src/../../ui/src/components/pane.h"\n'},
     "build", ["ui/src/components/pane.h: No such file"]),
    ("a path up from the file", {"core/src/up.cpp": '#include "../../ui/src/components/pane.h"\n'},
     "check", [f"core/src/up.cpp (tavrin_core) reads ui/src/components/pane.h: {INCLUDES_ONLY}"]),
    ("an angled path up", {"core/src/up.cpp": "#include <core/../test_support/src/home.h>\n"},
     "build", ["core/../test_support/src/home.h: No such file"]),
    ("a link to another layer's header",
     {"core/src/link.h": Link("../../ui/src/components/pane.h"), "core/src/up.cpp": '#include "core/src/link.h"\n'},
     "check", [f"core/src/up.cpp (tavrin_core) reads ui/src/components/pane.h: {INCLUDES_ONLY}"]),
    ("the repository root on an include path",
     {"core/CMakeLists.txt": CORE_CMAKE + "target_include_directories(tavrin_core PRIVATE ${CMAKE_SOURCE_DIR})\n"},
     "check", ["tavrin_core has ./ on its include path"]),
    # By the kind of file or directive.
    ("a header the build writes", {"core/info.h.in": '#include "../../ui/src/components/pane.h"\n'},
     "check", [f"core/src/session.cpp (tavrin_core) reads ui/src/components/pane.h through <build>/generated/info.h: "
               f"{INCLUDES_ONLY}"]),
    ("a .inc file", {"core/src/table.inc": '#include "{root}/ui/src/components/pane.h"\n',
                     "core/src/up.cpp": '#include "core/src/table.inc"\n'},
     "check", [f"core/src/up.cpp (tavrin_core) reads ui/src/components/pane.h through core/src/table.inc: "
               f"{INCLUDES_ONLY}"]),
    ("Qt by its full path in a .def file", {"core/src/colors.def": f'#include "{QT_CONFIG}"\n',
                                            "core/src/up.cpp": '#include "core/src/colors.def"\n'},
     "check", [f"core/src/up.cpp (tavrin_core) reads {QT_CONFIG} through core/src/colors.def: {NO_QT}"]),
    ("#include_next", {"core/src/up.cpp": "#include_next <ui/src/components/pane.h>\n"},
     "build", ["ui/src/components/pane.h: No such file"]),
    ("#import", {"core/src/up.cpp": '#import "ui/src/components/pane.h"\n'},
     "build", ["ui/src/components/pane.h: No such file"]),
    # Qt through a header of another library.
    ("a state header reaching Qt through a library's header",
     {"ui/src/components/pane.h": '#pragma once\n#include "core/src/session.h"\n#include <spdlog/sinks/qt_sinks.h>\n'},
     "build", ["ui/src/components/pane.h", "qt_sinks.h", "QTextEdit: No such file"]),
    ("a state header including Qt by its full path",
     {"ui/src/components/pane.h": f'#pragma once\n#include "core/src/session.h"\n#include "{QT_CONFIG}"\n'},
     "check", [f"(tavrin_ui_plain_state) reads {QT_CONFIG} through ui/src/components/pane.h: "
               "component and window state is plain C++ without Qt"]),
    # Qt linked into core, however CMake is told.
    ("through a variable", {"core/CMakeLists.txt": "set(kit Qt6::Core)\n" + CORE_CMAKE.replace(
        "DEPS tavrin_map", "DEPS ${kit} tavrin_map")},
     "check", [QT_CORE_LINKED, "core/CMakeLists.txt:3", NO_QT]),
    ("a generator expression", {"core/CMakeLists.txt": CORE_CMAKE + 'target_link_libraries(tavrin_core PUBLIC "Qt6::$<1:Core>")\n'},
     "check", [QT_CORE_LINKED, "core/CMakeLists.txt:5", NO_QT]),
    ("the link property set directly",
     {"core/CMakeLists.txt": CORE_CMAKE + "set_property(TARGET tavrin_core APPEND PROPERTY INTERFACE_LINK_LIBRARIES Qt6::Core)\n"},
     "check", [QT_CORE_LINKED, NO_QT]),
    ("an ALIAS of a library that links Qt",
     {"core/CMakeLists.txt": "add_library(kit ALIAS platform_gui)\n" + CORE_CMAKE.replace("DEPS tavrin_map", "DEPS kit tavrin_map")},
     "check", [QT_CORE_LINKED, NO_QT]),
    ("a library file", {"core/CMakeLists.txt": CORE_CMAKE + f"target_link_libraries(tavrin_core PUBLIC {QT_CORE})\n"},
     "check", [QT_CORE_LINKED, "core/CMakeLists.txt:5", NO_QT]),
    ("a helper function in cmake/",
     {"cmake/kit.cmake": "function(add_kit target)\n  target_link_libraries(${target} PUBLIC Qt6::Core)\nendfunction()\n",
      "core/CMakeLists.txt": CORE_CMAKE + "include(${CMAKE_SOURCE_DIR}/cmake/kit.cmake)\nadd_kit(tavrin_core)\n"},
     "check", [QT_CORE_LINKED, "cmake/kit.cmake:2 <- core/CMakeLists.txt:6", NO_QT]),
    ("a linker option", {"core/CMakeLists.txt": CORE_CMAKE + "target_link_options(tavrin_core INTERFACE -lQt6Core)\n"},
     "check", [QT_CORE_LINKED, NO_QT]),
    # Sources compiled into a library from another folder.
    ("UI sources in core", {"ui/src/extra.cpp": "int extra() { return 1; }\n",
                            "ui/CMakeLists.txt": UI_CMAKE + "target_sources(tavrin_core PRIVATE src/extra.cpp)\n"},
     "check", ["tavrin_core compiles ui/src/extra.cpp: a target of core/ compiles only its own folder's sources"]),
    ("UI sources in map", {"ui/src/extra.cpp": "int extra() { return 1; }\n",
                           "ui/CMakeLists.txt": UI_CMAKE + "target_sources(tavrin_map PRIVATE src/extra.cpp)\n"},
     "check", ["tavrin_map compiles ui/src/extra.cpp"]),
    # What a header the rules allow brings along.
    ("a library file including a test fixture",
     {"core/tests/fixture.h": '#pragma once\n#include "../../test_support/src/home.h"\n',
      "core/src/up.cpp": '#include "../tests/fixture.h"\n'},
     "check", ["core/src/up.cpp (tavrin_core) reads core/tests/fixture.h: only tests read the files of tests/",
               f"core/src/up.cpp (tavrin_core) reads test_support/src/home.h through core/tests/fixture.h: {INCLUDES_ONLY}"]),
    ("a public header including the session's state",
     {"core/src/session.h": '#pragma once\n#include "core/src/session/runtime/inner.h"\n'},
     "build", ["ui/src/components/pane.h", "core/src/session/runtime/inner.h: No such file"]),
    ("the session's state made public",
     {"core/src/session.h": '#pragma once\n#include "core/src/session/runtime/inner.h"\n',
      "core/CMakeLists.txt": CORE_CMAKE.replace("PUBLIC_HEADERS session.h", "PUBLIC_HEADERS session.h session/runtime/inner.h")},
     "check", ["ui/src/view.cpp (tavrin_ui) reads core/src/session/runtime/inner.h through ui/src/components/pane.h "
               "-> core/src/session.h: the session thread's own headers are core's"]),
    # Links between layers.
    ("map links core", {"map/CMakeLists.txt": "tavrin_library(tavrin_map DEPS platform_logging tavrin_core)\n"},
     "check", ["tavrin_map links tavrin_core: map/ links only map/, platform/"]),
    ("a library links the test helpers", {"map/CMakeLists.txt": "tavrin_library(tavrin_map DEPS platform_logging tavrin_test_support)\n"},
     "check", ["tavrin_map links tavrin_test_support", "map/ links only map/, platform/"]),
]


def build_and_check(files):
    """('build', output) when the build fails, else ('check', stderr) with the check's exit status."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            target = Path(root) / path
            target.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(text, Link):
                target.symlink_to(text)
            else:
                target.write_text(text.replace("{root}", root))
        build = Path(root) / "build"
        configure = subprocess.run(["cmake", "-S", root, "-B", build, "-G", "Ninja"], capture_output=True, text=True)
        if configure.returncode:
            return "configure", 1, configure.stdout + configure.stderr
        built = subprocess.run(["ninja", "-C", build, "-k", "0"], capture_output=True, text=True)
        if built.returncode:
            return "build", 1, built.stdout.replace(root + "/", "")
        checked = subprocess.run([sys.executable, CHECK, build], capture_output=True, text=True)
        return "check", checked.returncode, checked.stderr


class CheckLayers(unittest.TestCase):
    def test_sound_tree_passes(self):
        self.assertEqual(build_and_check(SOUND), ("check", 0, ""))

    def test_each_breach_is_refused_with_its_chain(self):
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda breach: build_and_check(SOUND | breach[1]), BREACHES))
        for (name, _, stage, texts), (refused_by, status, output) in zip(BREACHES, results):
            with self.subTest(name):
                self.assertEqual((refused_by, status), (stage, 1), output)
                for text in texts:
                    self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main()
