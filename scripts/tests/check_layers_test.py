#!/usr/bin/env python3
"""scripts/check-layers on small trees: a tree that keeps the rules passes, and
each breach fails naming the file, the line and the include."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parent.parent / "check-layers"

# A tree that keeps every rule.
SOUND = {
    "platform/gui/src/send.h": "#include <QObject>\n#include <functional>\n",
    "platform/gui/src/task.h": '#include "platform/logging/src/logging.h"\n',
    "platform/logging/src/logging.h": "#include <string>\n",
    "platform/gui/tests/send_test.cpp": '#include "platform/gui/src/send.h"\n#include "test_support/src/home.h"\n',
    "map/src/mapper.h": '#include "platform/logging/src/logging.h"\n',
    "core/src/session.h": '#include "map/src/mapper.h"\n#include "build_info.h"\n',
    "theme/src/qt.h": "#include <QColor>\n",
    "ui/src/components/pane.h": '#include "core/src/session.h"\n#include "platform/gui/src/task.h"\n',
    "ui/src/components/pane/view.h": '#include <QWidget>\n#include "ui/src/components/pane.h"\n',
    "ui/src/toolbar/view.h": '#include "platform/gui/src/send.h"\n',
    "ui/tests/pane_test.cpp": '#include "ui/src/components/pane/view.h"\n#include "test_support/src/home.h"\n',
    "test_support/src/home.h": '#include "ui/src/components/pane.h"\n',
    "bench/pane.cpp": '#include "test_support/src/home.h"\n#include "ui/src/toolbar/view.h"\n',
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
