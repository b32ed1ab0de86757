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


if __name__ == "__main__":
    unittest.main(verbosity=2)
