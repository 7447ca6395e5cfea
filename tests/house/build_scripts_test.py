#!/usr/bin/env python3
"""The build scripts on small made-up inputs: scripts/build-cost on ninja logs,
scripts/check-layering on little source trees, and the batching of cmake/Unity.cmake on
a small project that is configured (not compiled)."""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_COST = os.path.join(ROOT, "scripts", "build-cost")
CHECK_LAYERING = os.path.join(ROOT, "scripts", "check-layering")
UNITY = os.path.join(ROOT, "cmake", "Unity.cmake")


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True)


def listed_two_unit_circle():
    """The units of a circle check-layering still lets be: the first listed one of two."""
    loader = importlib.machinery.SourceFileLoader("check_layering", CHECK_LAYERING)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return next(units for units in module.CIRCLES_TO_BREAK.values() if len(units) == 2)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class BuildCost(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.build = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def log(self, lines, header="# ninja log v5"):
        write(os.path.join(self.build, ".ninja_log"), "\n".join([header, *lines]) + "\n")

    def test_totals_count_the_latest_compile_of_each_source_and_only_compiles(self):
        self.log([
            "0\t4000\t0\tapp/CMakeFiles/App.dir/core/async.cpp.o\th1",
            "0\t1500\t0\tapp/CMakeFiles/App.dir/utils/a.cpp.o\th2",
            # an incremental rebuild of async.cpp replaces the first entry
            "5000\t7500\t0\tapp/CMakeFiles/App.dir/core/async.cpp.o\th3",
            "0\t9000\t0\tbin/libApp.so\th4",
            "0\t500\t0\tapp/App_autogen/timestamp\th5",
            "0\t3000\t0\ttests/CMakeFiles/tests_x.dir/x/x_test.cpp.o\th6",
        ])
        r = run(BUILD_COST, self.build, "--top", "2", "--all")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("compile CPU-seconds: 7.0", r.stdout)
        self.assertIn("sources compiled:    3", r.stdout)
        self.assertIn("other jobs:          9.5 s", r.stdout)
        slowest = r.stdout.split("slowest 2:\n")[1].splitlines()
        self.assertEqual([line.split()[-1] for line in slowest], ["tests/x/x_test.cpp", "app/core/async.cpp"])

    def test_measured_cpu_times_are_shown_beside_the_wall_times(self):
        self.log(["0\t4000\t0\tapp/CMakeFiles/App.dir/core/a.cpp.o\th1",
                  "0\t2000\t0\tapp/CMakeFiles/App.dir/core/b.cpp.o\th2"])
        write(os.path.join(self.build, "compile_times.log"),
              "3.000\tapp/CMakeFiles/App.dir/core/a.cpp.o\n"
              "1.250\tapp/CMakeFiles/App.dir/core/a.cpp.o\n"
              "garbage line\n"
              "1.500\tapp/CMakeFiles/App.dir/core/b.cpp.o\n")
        r = run(BUILD_COST, self.build)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("measured CPU (user+sys) of those: 2.8 s", r.stdout)
        self.assertIn("(cpu    1.2)", r.stdout)

    def test_unusable_folders_give_a_clear_error(self):
        cases = {
            "no log": None,
            "not a ninja log": ("# something else", ["0\t1\t0\ta.o\th"]),
            "malformed times": ("# ninja log v5", ["zero\t1\t0\ta.o\th"]),
        }
        for name, content in cases.items():
            with self.subTest(name):
                if content:
                    self.log(content[1], header=content[0])
                else:
                    os.makedirs(os.path.join(self.build, "empty"), exist_ok=True)
                r = run(BUILD_COST, os.path.join(self.build, "empty") if content is None else self.build)
                self.assertEqual(r.returncode, 2)
                self.assertTrue(r.stderr.startswith("build-cost: "), r.stderr)
                self.assertEqual(r.stdout, "")


class CheckLayering(unittest.TestCase):
    # (including file, include line, expected complaint or None)
    CASES = [
        ("app/utils/a_util.h", '#include "core/async.h"', None),
        ("app/utils/a_util.h", '#include "entity/book/book.h"', None),
        ("app/utils/a_util.h", '#include "data/local/db.h"', "utils/ includes only core/, entity/, utils/"),
        ("app/utils/a_util.cpp", '#include "event/bus.h"', "utils/ includes only"),
        ("app/utils/a_util.cpp", '#include "widget/hud.h"', "utils/ includes only"),
        ("app/core/async.cpp", '#include "utils/a_util.h"', "core/ includes only core/"),
        ("app/core/async.cpp", '#include "channel/method_channel.h"', None),
        ("app/data/local/db.cpp", '#include "utils/a_util.h"', None),
        ("app/data/local/db.cpp", '#include "widget/hud.h"', "includes the higher layer widget"),
        ("app/entity/book/book.h", '#include "pages/shelf/shelf_page.h"', "includes the higher layer pages"),
        ("app/widget/hud.cpp", '#include "data/local/db.h"', None),
        ("app/widget/hud.cpp", '#include "pages/shelf/logics/shelf_logic.h"', "includes the higher layer logics"),
        ("app/pages/shelf/logics/shelf_logic.cpp", '#include "pages/shelf/shelf_page.h"', "higher layer pages"),
        ("app/pages/shelf/logics/shelf_logic.cpp", '#include "pages/shelf/widgets/row.h"', "higher layer pages"),
        ("app/pages/shelf/logics/shelf_logic.cpp", '#include "pages/shelf/shelf_state.h"', None),
        ("app/pages/shelf/shelf_logic.cpp", '#include "pages/shelf/shelf_dialog.h"', "higher layer pages"),
        ("app/pages/shelf/shelf_page.cpp", '#include "pages/shelf/logics/shelf_logic.h"', None),
        ("app/pages/shelf/shelf_page.cpp", '#include "main/startup.h"', "higher layer main"),
        ("app/main/startup.cpp", '#include "pages/shelf/shelf_page.h"', None),
        # the include is found next to the including file as well as from app/
        ("app/utils/a_util.cpp", '#include "../data/local/db.h"', "utils/ includes only"),
        # a file outside app/ and a system header are none of the check's business
        ("app/utils/a_util.cpp", '#include <QString>', None),
        # the JSON library comes through its one header, which alone includes it directly
        ("app/data/local/db.cpp", '#include <nlohmann/json.hpp>', 'include "core/json/json.h" instead'),
        ("app/main/startup.cpp", '  #  include <nlohmann/json.hpp>', 'include "core/json/json.h" instead'),
        ("app/core/json/json.h", '#include <nlohmann/json.hpp>', None),
        ("app/data/local/db.cpp", '#include "core/json/json.h"', None),
        # an engine library beside app/ includes nothing of it, and has its own JSON header
        ("mind_map_engine/layout/layout.cpp", '#include "core/async.h"', "mind_map_engine/ includes nothing of app/"),
        ("mind_map_engine/layout/layout.cpp", '#include "app/utils/a_util.h"', "includes nothing of app/"),
        ("mind_map_engine/layout/layout.cpp", '#include "../../app/utils/a_util.h"', "includes nothing of app/"),
        ("mind_map_engine/layout/layout.cpp", '#include "mind_map_engine/utils/engine_json.h"', None),
        ("mind_map_engine/layout/layout.cpp", '#include "channel/method_channel.h"', None),
        ("mind_map_engine/layout/layout.cpp", '#include <nlohmann/json.hpp>',
         'include "mind_map_engine/utils/engine_json.h" instead'),
        ("mind_map_engine/utils/engine_json.h", '#include <nlohmann/json.hpp>', None),
    ]
    TARGETS = ["app/core/async.h", "app/entity/book/book.h", "app/data/local/db.h", "app/event/bus.h",
               "app/widget/hud.h", "app/utils/a_util.h", "app/pages/shelf/shelf_page.h",
               "app/pages/shelf/widgets/row.h", "app/pages/shelf/shelf_state.h", "app/pages/shelf/shelf_dialog.h",
               "app/pages/shelf/logics/shelf_logic.h", "app/main/startup.h", "app/core/json/json.h", "channel/method_channel.h",
               "mind_map_engine/utils/engine_json.h"]

    def tree(self, root, including, line):
        for target in self.TARGETS:
            write(os.path.join(root, target), "#pragma once\n")
        write(os.path.join(root, including), line + "\n")

    def test_each_include_direction(self):
        for including, line, complaint in self.CASES:
            with self.subTest(including=including, line=line), tempfile.TemporaryDirectory() as root:
                self.tree(root, including, line)
                r = run(CHECK_LAYERING, root)
                if complaint is None:
                    self.assertEqual(r.returncode, 0, r.stdout)
                else:
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertEqual(len(r.stdout.splitlines()), 1, r.stdout)
                    self.assertTrue(r.stdout.startswith(including + ":1: "), r.stdout)
                    self.assertIn(complaint, r.stdout)

    def test_a_util_reaching_the_database_is_refused(self):
        # The trash utilities once needed an excuse here; they moved under data/, so the
        # rule holds for every file of utils/ again.
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, "app/utils/trash_util.cpp", '#include "data/local/db.h"')
            self.assertEqual(run(CHECK_LAYERING, root).returncode, 1)
            self.tree(root, "app/data/trash_util.cpp", '#include "data/local/db.h"\n#include "event/bus.h"')
            write(os.path.join(root, "app/utils/trash_util.cpp"), '#include "core/async.h"\n')
            self.assertEqual(run(CHECK_LAYERING, root).returncode, 0)

    def test_a_folder_without_a_layer_is_reported(self):
        with tempfile.TemporaryDirectory() as root:
            self.tree(root, "app/gadgets/gadget.cpp", '#include "core/async.h"')
            r = run(CHECK_LAYERING, root)
            self.assertEqual(r.returncode, 1)
            self.assertIn("app/gadgets/: a folder without a layer", r.stdout)

    def test_a_circle_of_includes_inside_a_page_is_refused_with_its_files(self):
        # A header and its source are one unit, so a source including its own header is no
        # circle; a unit that reaches itself through the page's includes is. Includes of
        # another page, or of a unit's own header, never close one.
        cases = {
            "a dialog and the opener it includes back": ({
                "app/pages/shelf/shelf_dialogs.h": "#pragma once\n",
                "app/pages/shelf/shelf_dialogs.cpp": '#include "pages/shelf/shelf_dialogs.h"\n'
                                                     '#include "pages/shelf/rows/row_dialog.h"\n',
                "app/pages/shelf/rows/row_dialog.h": "#pragma once\n",
                "app/pages/shelf/rows/row_dialog.cpp": '#include "pages/shelf/rows/row_dialog.h"\n'
                                                       '#include "pages/shelf/shelf_dialogs.h"\n',
                "app/pages/shelf/shelf_page.cpp": '#include "pages/shelf/shelf_dialogs.h"\n',
            }, ["app/pages/shelf/rows/row_dialog.cpp", "app/pages/shelf/rows/row_dialog.h",
                "app/pages/shelf/shelf_dialogs.cpp", "app/pages/shelf/shelf_dialogs.h"]),
            "three units around, by relative includes": ({
                "app/pages/shelf/a_state.h": '#include "b_state.h"\n',
                "app/pages/shelf/b_state.h": "#pragma once\n",
                "app/pages/shelf/b_state.cpp": '#include "b_state.h"\n#include "c_state.h"\n',
                "app/pages/shelf/c_state.h": '#include "a_state.h"\n',
            }, ["app/pages/shelf/a_state.h", "app/pages/shelf/b_state.cpp", "app/pages/shelf/b_state.h",
                "app/pages/shelf/c_state.h"]),
            "an opener passed in through an interface header": ({
                "app/pages/shelf/shelf_openers.h": "#pragma once\n",
                "app/pages/shelf/shelf_dialogs.h": '#include "pages/shelf/shelf_openers.h"\n',
                "app/pages/shelf/shelf_dialogs.cpp": '#include "pages/shelf/shelf_dialogs.h"\n'
                                                     '#include "pages/shelf/rows/row_dialog.h"\n',
                "app/pages/shelf/rows/row_dialog.h": '#include "pages/shelf/shelf_openers.h"\n',
                "app/pages/shelf/rows/row_dialog.cpp": '#include "pages/shelf/rows/row_dialog.h"\n',
            }, None),
            "two pages including each other": ({
                "app/pages/shelf/shelf_page.h": '#include "pages/reader/reader_page.h"\n',
                "app/pages/reader/reader_page.h": '#include "pages/shelf/shelf_page.h"\n',
            }, None),
        }
        for name, (files, circle) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    write(os.path.join(root, path), text)
                r = run(CHECK_LAYERING, root)
                if circle is None:
                    self.assertEqual(r.returncode, 0, r.stdout)
                    continue
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertEqual(len(r.stdout.splitlines()), 1, r.stdout)
                units = {path.rsplit(".", 1)[0] for path in circle}
                self.assertTrue(r.stdout.startswith(f"app/pages/shelf/: a circle of includes through"
                                                    f" {len(units)} units"), r.stdout)
                self.assertEqual(r.stdout.strip().split("): ", 1)[1].split(), circle)
                self.assertIn("circle(s) of includes inside a page", r.stderr)

    def test_a_listed_circle_is_let_be_only_while_no_unit_joins_it(self):
        first, second = listed_two_unit_circle()
        one, other = f"app/{first}.h", f"app/{second}.h"
        joined = os.path.join(os.path.dirname(other), "joined_unit.h")
        with tempfile.TemporaryDirectory() as root:
            write(os.path.join(root, one), f'#include "{other[4:]}"\n')
            write(os.path.join(root, other), f'#include "{one[4:]}"\n')
            self.assertEqual(run(CHECK_LAYERING, root).returncode, 0)
            write(os.path.join(root, other), f'#include "{joined[4:]}"\n')
            write(os.path.join(root, joined), f'#include "{one[4:]}"\n')
            r = run(CHECK_LAYERING, root)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("through 3 units", r.stdout)

    def test_the_bullet_comments_canvas_and_manager_may_no_longer_include_each_other(self):
        canvas, manager = ("app/pages/spelling/bullets/spelling_danmaku_canvas.h",
                           "app/pages/spelling/bullets/spelling_danmaku_manager.h")
        with tempfile.TemporaryDirectory() as root:
            write(os.path.join(root, canvas), f'#include "{manager[4:]}"\n')
            write(os.path.join(root, manager), f'#include "{canvas[4:]}"\n')
            r = run(CHECK_LAYERING, root)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("through 2 units", r.stdout)

    def test_a_file_over_the_line_limit_is_refused_wherever_it_is(self):
        cases = [
            # (file, lines, refused)
            ("app/pages/shelf/shelf_page.cpp", 1200, False),
            ("app/pages/shelf/shelf_page.cpp", 1201, True),
            ("mind_map_engine/widgets/canvas.cpp", 1201, True),
            ("tests/shelf/shelf_test.cpp", 1201, True),
            ("scripts/tool", 1201, True),  # a script without an ending, told by its "#!"
            ("cmake/Batches.cmake", 1201, True),
            ("assets/json/names.json", 5000, False),  # data, not source
            ("build/app/moc_shelf.cpp", 5000, False),  # a build folder
            ("third_party/lib/lib.cpp", 5000, False),
        ]
        for path, lines, refused in cases:
            with self.subTest(path=path, lines=lines), tempfile.TemporaryDirectory() as root:
                self.tree(root, "app/main/startup.cpp", '#include "core/async.h"')
                first = "#!/bin/sh\n" if path.startswith("scripts/") else "// x\n"
                write(os.path.join(root, path), first + "x\n" * (lines - 1))
                r = run(CHECK_LAYERING, root)
                if refused:
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertEqual(r.stdout.strip(), f"{path}: {lines} lines; split it by what it does (at most 1200)")
                else:
                    self.assertEqual(r.returncode, 0, r.stdout)


class UnityBatches(unittest.TestCase):
    """What sorv_unity_batches groups, on a project configured with CMake."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.tmp.name, "src")
        self.build = os.path.join(self.tmp.name, "build")
        os.makedirs(os.path.join(self.src, "cmake"))
        shutil.copy(UNITY, os.path.join(self.src, "cmake", "Unity.cmake"))

    def tearDown(self):
        self.tmp.cleanup()

    def project(self, files, separate=(), whole=False, own_flags=()):
        for f in files:
            write(os.path.join(self.src, "lib", f), "int f_%s() { return 0; }\n" % f.replace("/", "_")[:-4])
        write(os.path.join(self.src, "cmake", "separate_units.txt"),
              "# comment\n\n" + "".join("lib/%s\n" % f for f in separate))
        flags = "".join('set_source_files_properties(lib/%s PROPERTIES COMPILE_DEFINITIONS X=1)\n' % f
                        for f in own_flags)
        write(os.path.join(self.src, "CMakeLists.txt"), textwrap.dedent("""\
            cmake_minimum_required(VERSION 3.25)
            project(UnityCheck LANGUAGES CXX)
            include(cmake/Unity.cmake)
            file(GLOB_RECURSE sources lib/*.cpp)
            add_library(Lib STATIC ${sources})
            """) + flags + "sorv_unity_batches(Lib ${CMAKE_CURRENT_SOURCE_DIR}/lib%s)\n" % (" WHOLE" if whole else ""))

    def configure(self):
        r = subprocess.run(["cmake", "-S", self.src, "-B", self.build, "-G", "Ninja", "-DSORV_UNITY_BATCH=8"],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        folder = os.path.join(self.build, "Lib_batches")
        batches = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                batches[name] = [line.split('"')[1].replace("../../src/lib/", "")
                                 for line in f if line.startswith("#include")]
        return batches

    def test_one_folder_splits_evenly_and_small_or_listed_files_stay_apart(self):
        files = ["a/%02d.cpp" % i for i in range(10)] + ["b/only.cpp", "top1.cpp", "top2.cpp",
                                                       "c/x.cpp", "c/y.cpp", "c/listed.cpp", "c/flags.cpp"]
        self.project(files, separate=["c/listed.cpp"], own_flags=["c/flags.cpp"])
        batches = self.configure()
        self.assertEqual(batches, {
            "a_0.cpp": ["a/%02d.cpp" % i for i in range(5)],
            "a_1.cpp": ["a/%02d.cpp" % i for i in range(5, 10)],
            "c_0.cpp": ["c/x.cpp", "c/y.cpp"],
            "top_0.cpp": ["top1.cpp", "top2.cpp"],
        })

    def test_whole_groups_every_folder_and_a_changed_list_drops_stale_batches(self):
        self.project(["p/one.cpp", "q/two.cpp", "r/three.cpp"], whole=True)
        self.assertEqual(self.configure(), {"all_0.cpp": ["p/one.cpp", "q/two.cpp", "r/three.cpp"]})
        batch = os.path.join(self.build, "Lib_batches", "all_0.cpp")
        os.utime(batch, (1, 1))
        # Configured again without a change: the batch is not rewritten (nothing recompiles).
        self.configure()
        self.assertEqual(os.stat(batch).st_mtime, 1)
        # One source left alone: no batch is left behind.
        os.remove(os.path.join(self.src, "lib", "q", "two.cpp"))
        os.remove(os.path.join(self.src, "lib", "r", "three.cpp"))
        self.assertEqual(self.configure(), {})


if __name__ == "__main__":
    unittest.main(verbosity=1)
