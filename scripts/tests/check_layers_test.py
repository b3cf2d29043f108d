#!/usr/bin/env python3
"""scripts/check-layers on small trees: a tree that keeps the rules passes, and
each breach fails naming the file, the line and the include or the link."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent.parent / "check-layers"
# The real library helper, whose own links the check reads.
HELPER = (Path(__file__).resolve().parents[2] / "cmake" / "tavrin_library.cmake").read_text()

# A tree that keeps every rule.
SOUND = {
    "platform/gui/src/send.h": "#include <QObject>\n#include <functional>\n",
    "platform/gui/src/task.h": '#include "platform/logging/src/logging.h"\n',
    "platform/logging/src/logging.h": "#include <string>\n",
    "platform/gui/tests/send_test.cpp": '#include "platform/gui/src/send.h"\n#include "test_support/src/home.h"\n',
    "map/src/mapper.h": '#include "platform/logging/src/logging.h"\n',
    "map/src/mapper/reader.h": '#include "platform/logging/src/logging.h"\n',
    "core/src/error.h": "#include <string>\n",
    "core/src/session.h": '#include "map/src/mapper.h"\n#include "build_info.h"\n',
    "core/src/session/runtime.h": '#include <asio.hpp>\n#include "core/src/session.h"\n',
    "core/tests/session_test.cpp": '#include "core/src/session/runtime.h"\n#include "test_support/src/home.h"\n',
    "theme/src/qt.h": "#include <QColor>\n",
    "ui/src/components/pane.h": '#include "core/src/session.h"\n#include <map/src/mapper/reader.h>\n'
                                '#include "platform/gui/src/task.h"\n',
    "ui/src/components/pane/view.h": '#include <QWidget>\n#include "ui/src/components/pane.h"\n',
    "ui/src/toolbar/view.h": '#include "platform/gui/src/send.h"\n',
    "ui/tests/pane_test.cpp": '#include "ui/src/components/pane/view.h"\n#include "test_support/src/home.h"\n'
                              '#include "map/src/mapper.h"\n',
    "test_support/src/home.h": '#include "ui/src/components/pane.h"\n',
    "bench/pane.cpp": '#include "test_support/src/home.h"\n#include "ui/src/toolbar/view.h"\n',
    # The links: every layer's library through the helper, and the rest by hand.
    "cmake/tavrin_library.cmake": HELPER,
    "cmake/dependencies.cmake": "add_library(qscintilla INTERFACE)\n"
                                "target_link_libraries(qscintilla INTERFACE ${QSCINTILLA_LIBRARY} Qt6::Widgets)\n",
    "platform/logging/CMakeLists.txt": "tavrin_library(platform_logging DEPS spdlog::spdlog)\n",
    "platform/gui/CMakeLists.txt": "tavrin_library(platform_gui DEPS platform_logging Qt6::Widgets\n"
                                   "               TEST_DEPS tavrin_test_support Qt6::Test)\n",
    "map/CMakeLists.txt": "tavrin_library(tavrin_map DEPS platform_logging TEST_DEPS tavrin_test_support)\n",
    "core/CMakeLists.txt": "tavrin_library(tavrin_core\n  DEPS tavrin_map platform_logging  # never Qt\n"
                           "  TEST_DEPS tavrin_test_support)\n",
    "theme/CMakeLists.txt": "tavrin_library(tavrin_theme DEPS Qt6::Gui)\n",
    "ui/CMakeLists.txt": "tavrin_library(tavrin_ui DEPS tavrin_core tavrin_theme platform_gui qscintilla\n"
                         "               TEST_DEPS tavrin_test_support Qt6::Test)\n"
                         "add_executable(tavrin main.cpp)\ntarget_link_libraries(tavrin PRIVATE tavrin_ui)\n",
    "test_support/CMakeLists.txt": "add_library(tavrin_test_main STATIC src/main.cpp)\n"
                                   "add_library(tavrin_test_support STATIC src/home.cpp)\n"
                                   "target_link_libraries(tavrin_test_support PUBLIC GTest::gtest PRIVATE platform_logging)\n",
    "bench/CMakeLists.txt": "add_executable(bench_pane pane.cpp)\n"
                            "target_link_libraries(bench_pane PRIVATE tavrin_ui tavrin_test_support)\n",
}

# Each breach added to the sound tree, and the report it must give.
BREACHES = [
    ("core includes ui", {"core/src/a.h": '#include <string>\n#include "ui/src/components/pane.h"\n'},
     'core/src/a.h:2: includes "ui/src/components/pane.h": core/ includes only '
     "core/, jsx_widgets/, map/, platform/"),
    ("map includes core", {"map/src/b.cpp": '#include "core/src/session.h"\n'},
     'map/src/b.cpp:1: includes "core/src/session.h": map/ includes only map/, platform/'),
    ("platform includes map", {"platform/text/src/c.h": '#include "map/src/mapper.h"\n'},
     'platform/text/src/c.h:1: includes "map/src/mapper.h": platform/ includes only platform/'),
    ("theme includes platform", {"theme/src/d.h": '#include "platform/logging/src/logging.h"\n'},
     'theme/src/d.h:1: includes "platform/logging/src/logging.h": theme/ includes only theme/'),
    ("a source includes test_support", {"ui/src/e.cpp": '#include "test_support/src/home.h"\n'},
     'ui/src/e.cpp:1: includes "test_support/src/home.h": ui/ includes only'),
    ("core reaches Qt through platform", {"core/src/f.cpp": '#include "platform/gui/src/send.h"\n'},
     'core/src/f.cpp:1: includes "platform/gui/src/send.h", which reaches <QObject>: core/ never reaches Qt'),
    ("window state reaches Qt two steps down",
     {"ui/src/windows/main/main_window.h": '#include "ui/src/components/pane.h"\n#include "ui/src/toolbar/view.h"\n'},
     'ui/src/windows/main/main_window.h:2: includes "ui/src/toolbar/view.h", which reaches <QObject> '
     "through platform/gui/src/send.h: component and window state is plain C++ without Qt"),
    ("component state includes Qt", {"ui/src/components/g.h": "#include <QString>\n"},
     "ui/src/components/g.h:1: includes <QString>: component and window state is plain C++ without Qt"),
    ("an include not from the root", {"ui/src/components/h.cpp": '#include "pane.h"\n'},
     'ui/src/components/h.cpp:1: includes "pane.h", which is not a path from the repository root'),
    ("C++ outside the layers", {"tools/i.cpp": "int main() {}\n"}, "tools/i.cpp: C++ outside the layers"),
    ("an angled include of our own", {"theme/src/j.h": "#include <core/src/error.h>\n"},
     "theme/src/j.h:1: includes <core/src/error.h>: theme/ includes only theme/"),
    ("state reaches Qt through an angled include of our own",
     {"ui/src/components/k.h": '#include "ui/src/widgets/k.h"\n', "ui/src/widgets/k.h": "#include <ui/src/toolbar/view.h>\n"},
     'ui/src/components/k.h:1: includes "ui/src/widgets/k.h", which reaches <QObject> through ui/src/toolbar/view.h '
     "-> platform/gui/src/send.h: component and window state is plain C++ without Qt"),
    ("core includes a lower-case Qt header", {"core/src/l.cpp": "#include <qstring.h>\n"},
     "core/src/l.cpp:1: includes <qstring.h>: core/ never reaches Qt"),
    ("component state includes a lower-case Qt header", {"ui/src/components/l.h": "#include <qtguiglobal.h>\n"},
     "ui/src/components/l.h:1: includes <qtguiglobal.h>: component and window state is plain C++ without Qt"),
    ("a library file under src/tests/ is no test", {"core/src/tests/m.cpp": '#include "test_support/src/home.h"\n'},
     'core/src/tests/m.cpp:1: includes "test_support/src/home.h": core/ includes only '
     "core/, jsx_widgets/, map/, platform/"),
    ("ui/ includes a core header it does not consume", {"ui/src/main/n.cpp": '#include "core/src/session/runtime.h"\n'},
     'ui/src/main/n.cpp:1: includes "core/src/session/runtime.h", which ui/ does not consume'),
    ("ui/ includes the map store itself", {"ui/src/components/n.h": '#include "map/src/mapper.h"\n'},
     'ui/src/components/n.h:1: includes "map/src/mapper.h", which ui/ does not consume'),
    ("core links Qt through a platform library",
     {"core/CMakeLists.txt": "tavrin_library(tavrin_core DEPS tavrin_map platform_gui)\n"},
     "core/CMakeLists.txt:1: tavrin_core links platform_gui, which reaches Qt6::Widgets: core/ never reaches Qt"),
    ("another folder's CMake file links Qt into core",
     {"ui/CMakeLists.txt": SOUND["ui/CMakeLists.txt"] + "target_link_libraries(tavrin_core PRIVATE Qt6::Core)\n"},
     "ui/CMakeLists.txt:5: tavrin_core links Qt6::Core: core/ never reaches Qt"),
    ("map links core", {"map/CMakeLists.txt": SOUND["map/CMakeLists.txt"] + "target_link_libraries(tavrin_map PUBLIC tavrin_core)\n"},
     "map/CMakeLists.txt:2: tavrin_map links tavrin_core: map/ links only map/, platform/"),
    ("a library links the test helpers", {"map/CMakeLists.txt": "tavrin_library(tavrin_map DEPS tavrin_test_support)\n"},
     "map/CMakeLists.txt:1: tavrin_map links tavrin_test_support: map/ links only map/, platform/"),
    ("a .cc file", {"core/src/o.cc": '#include "ui/src/components/pane.h"\n'},
     'core/src/o.cc:1: includes "ui/src/components/pane.h": core/ includes only'),
    ("an include through a macro", {"core/src/p.cpp": '#define PANE "ui/src/components/pane.h"\n#include PANE\n'},
     "core/src/p.cpp:2: includes through a macro (PANE), which no check can follow"),
]


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["git", "init", "-q", root], check=True)
        for path, text in files.items():
            (Path(root) / path).parent.mkdir(parents=True, exist_ok=True)
            (Path(root) / path).write_text(text)
        return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def test_sound_tree_passes(self):
        result = run_check(SOUND)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_each_breach_is_named(self):
        for name, files, report in BREACHES:
            with self.subTest(name):
                result = run_check(SOUND | files)
                self.assertEqual(result.returncode, 1)
                lines = [line for line in result.stderr.splitlines() if "see the Layers section" not in line]
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(report, lines[0])


if __name__ == "__main__":
    unittest.main()
