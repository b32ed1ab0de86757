#!/usr/bin/env python3
"""scripts/install-deps.sh and scripts/build.sh decide what work a run needs: apt-get only for
packages dpkg does not have installed, the configure step only for a new build folder or new
settings. Run with apt-get, sudo and cmake replaced by loggers on PATH and, for dpkg-query (the
real one), a status database of the test's making."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LOGGER = '#!/bin/sh\nprintf "%s\\n" "$(basename "$0") $*" >> "$COMMAND_LOG"\n'
SUDO = '#!/bin/sh\nexec "$@"\n'


class ScriptRun:
    """A scratch folder with fake commands first on PATH and the log they write."""

    def __init__(self, fakes):
        self.dir = tempfile.TemporaryDirectory()
        self.path = Path(self.dir.name)
        bin_dir = self.path / "bin"
        bin_dir.mkdir()
        for name, text in fakes.items():
            (bin_dir / name).write_text(text)
            (bin_dir / name).chmod(0o755)
        self.log = self.path / "commands.log"
        self.env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", COMMAND_LOG=str(self.log))

    def run(self, script, *args, **env):
        result = subprocess.run([str(ROOT / "scripts" / script), *args], env=dict(self.env, **env),
                                capture_output=True, text=True, timeout=60)
        commands = self.log.read_text().splitlines() if self.log.exists() else []
        self.log.unlink(missing_ok=True)
        return result, commands

    def close(self):
        self.dir.cleanup()


def status_database(folder, states):
    """A dpkg admin folder whose status file gives each package its state."""
    folder.mkdir(exist_ok=True)
    (folder / "status").write_text("".join(
        f"Package: {name}\nStatus: {state}\nArchitecture: amd64\nVersion: 1\n"
        f"Maintainer: Test <test@example.org>\nDescription: test\n\n"
        for name, state in states.items()))
    return str(folder)


class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.run_ = ScriptRun({"apt-get": LOGGER, "sudo": SUDO})
        self.admin = self.run_.path / "dpkg"

    def tearDown(self):
        self.run_.close()

    def install(self, states):
        result, commands = self.run_.run(
            "install-deps.sh", DPKG_ADMINDIR=status_database(self.admin, states))
        self.assertEqual(result.returncode, 0, result.stderr)
        return commands

    def test_installs_only_what_dpkg_lacks(self):
        # A fresh system: everything, after an update.
        commands = self.install({})
        self.assertEqual(len(commands), 2, commands)
        self.assertEqual(commands[0], "apt-get update -qq")
        install = "apt-get install -y -qq --no-install-recommends "
        self.assertTrue(commands[1].startswith(install), commands[1])
        everything = commands[1][len(install):].split()
        for package in ("cmake", "qt6-base-dev", "qrencode", "xvfb"):
            self.assertIn(package, everything)

        installed = "install ok installed"
        cases = [
            ("all installed", {}, []),
            ("one never installed", {"qrencode": None}, ["qrencode"]),
            ("removed, its configuration kept", {"cmake": "deinstall ok config-files"}, ["cmake"]),
            ("left half-configured", {"xvfb": "install ok half-configured"}, ["xvfb"]),
        ]
        for name, changes, missing in cases:
            with self.subTest(name):
                states = {p: installed for p in everything}
                for package, state in changes.items():
                    if state is None:
                        del states[package]
                    else:
                        states[package] = state
                commands = self.install(states)
                if missing:
                    self.assertEqual(commands, ["apt-get update -qq", install + " ".join(missing)])
                else:
                    self.assertEqual(commands, [])


class BuildTest(unittest.TestCase):
    def setUp(self):
        self.run_ = ScriptRun({"cmake": LOGGER})
        self.build = self.run_.path / "build"

    def tearDown(self):
        self.run_.close()

    def test_configures_only_a_new_folder_or_for_new_settings(self):
        configure = f"cmake -S {ROOT} -B {self.build} -DCMAKE_BUILD_TYPE=Release"
        build = f"cmake --build {self.build} -j{os.cpu_count()}"
        configured = self.build / "CMakeFiles" / "cmake.check_cache"
        cases = [
            ("new folder", False, [], {}, [configure, build]),
            ("configured folder", True, [], {}, [build]),
            ("configured, with a setting", True, ["-DQUNMA_BUILD_BENCH=OFF"], {},
             [configure + " -DQUNMA_BUILD_BENCH=OFF", build]),
            ("configured, some targets", True, [], {"BUILD_TARGETS": "qunma mdbwrite"},
             [build + " --target qunma --target mdbwrite"]),
        ]
        for name, is_configured, args, env, expected in cases:
            with self.subTest(name):
                if is_configured:
                    configured.parent.mkdir(parents=True, exist_ok=True)
                    configured.touch()
                else:
                    configured.unlink(missing_ok=True)
                result, commands = self.run_.run("build.sh", *args, BUILD_DIR=str(self.build), **env)
                self.assertEqual(result.returncode, 0, result.stderr)
                # The compiler launcher is there when ccache is installed.
                commands = [c.replace(" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "") for c in commands]
                self.assertEqual(commands, expected)


class LayerCheckTest(unittest.TestCase):
    """scripts/check-layers.py on a small tree ruled by the project's own HACKING.md: each
    kind of crossing is found, and a tree without one passes."""

    CLEAN = {
        "base/uicall.h": "#include <QObject>\n",
        "jet4/reader.cpp": '#include "base/halves.h"\n#include <vector>\n',
        "store/query.cpp": '#include "jet4/reader.h"\n#include "base/gbktext.h"\n',
        "download/Unitdown.cpp": '#include "base/uicall.h"\n#include <QImage>\n',
        "app/Unitsaoma.cpp": '#include "listing/resultmodel.h"\n#include <QLabel>\n',
        "tests/app/window_test.cpp": '#include "app/Unitsaoma.h"\n',
        "download/CMakeLists.txt": "add_library(download STATIC Unitdown.cpp)\n"
                                   "target_link_libraries(download PUBLIC base Qt6::Core PRIVATE Qt6::Gui)\n",
        "base/CMakeLists.txt": "add_library(base STATIC uicall.h)\n",
        "listing/CMakeLists.txt": "add_library(listing STATIC x.cpp)\n",
        "preview/CMakeLists.txt": "add_library(preview STATIC x.cpp)\n",
    }

    def check(self, extra):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "HACKING.md").write_text((ROOT / "HACKING.md").read_text(encoding="utf-8"), encoding="utf-8")
            for name, text in {**self.CLEAN, **extra}.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            return subprocess.run(["python3", str(ROOT / "scripts" / "check-layers.py"), str(root)],
                                  capture_output=True, text=True, timeout=60)

    def test_a_tree_without_crossings_passes(self):
        result = self.check({})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_crossing_is_named(self):
        cases = [
            ("include up", {"download/Unitdown.cpp": '#include "listing/uicall.h"\n'},
             "download/Unitdown.cpp: includes listing/"),
            ("include across", {"download/Unitdown.cpp": '#include "preview/previewpage.h"\n'},
             "download/Unitdown.cpp: includes preview/"),
            ("Qt in the reader", {"jet4/reader.cpp": "#include <QString>\n"},
             "jet4/reader.cpp: includes <QString> from Qt Core"),
            ("widgets below the window", {"listing/model.cpp": "#include <QtWidgets/QLabel>\n"},
             "listing/model.cpp: includes <QtWidgets/QLabel> from Qt Widgets"),
            ("link up", {"download/CMakeLists.txt": "add_library(download STATIC Unitdown.cpp)\n"
                                                    "target_link_libraries(download PUBLIC listing)\n"},
             "download links listing of listing/"),
            ("widget link below the window",
             {"preview/CMakeLists.txt": "add_library(preview STATIC x.cpp)\n"
                                        "target_link_libraries(preview PUBLIC Qt6::WebEngineWidgets)\n"},
             "preview links Qt6::WebEngineWidgets"),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                result = self.check(extra)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
