#!/usr/bin/python3
"""The Python package as a user builds it, offline with Debian's tools, from a copy of the
source tree: `pip install --no-build-isolation .` into a venv made with
--system-site-packages, and `python3 -m build --no-isolation --wheel`, whose wheel imports from
anywhere; and the module's one-line refusal of an interpreter that lacks numpy.

usage: python_package_test.py SOURCE_DIR BUILD_DIR VERSION"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD, VERSION = sys.argv[1:4]
PYTHON = "/usr/bin/python3"
CHECK = ("import colonysim; s = colonysim.Simulation(seed=2); s.step(100); "
         "print(colonysim.__version__, s.counts()['tick'], colonysim.__file__)")


def Run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=600,
                          stdin=subprocess.DEVNULL, **kwargs)


def Venv(where):
    result = Run([PYTHON, "-m", "venv", "--system-site-packages", where])
    assert result.returncode == 0, result.stderr
    return os.path.join(where, "bin", "python3")


class PythonPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="colony-python-")
        # A copy of the committed and changed files alone: the build litters nothing here, and
        # sees no build tree of ours.
        cls.source = os.path.join(cls.tmp, "source")
        listed = Run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                     cwd=SOURCE)
        if listed.returncode != 0:  # not a git checkout: everything but the builds
            shutil.copytree(SOURCE, cls.source, symlinks=True,
                            ignore=shutil.ignore_patterns("build", ".git", "*.egg-info"))
        for name in filter(None, listed.stdout.split("\0") if listed.returncode == 0 else []):
            if os.path.isfile(os.path.join(SOURCE, name)):
                os.makedirs(os.path.join(cls.source, os.path.dirname(name)), exist_ok=True)
                shutil.copy2(os.path.join(SOURCE, name), os.path.join(cls.source, name))
        cls.elsewhere = os.path.join(cls.tmp, "elsewhere")
        os.mkdir(cls.elsewhere)
        # Offline: no index, nothing fetched.
        cls.env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
        cls.env.pop("PYTHONPATH", None)
        # The two builds compile the same sources: a compiler cache, where there is one, makes
        # the second one quick.
        if shutil.which("ccache"):
            cls.env.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def Imports(self, python):
        result = Run([python, "-c", CHECK], cwd=self.elsewhere, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        version, tick, where = result.stdout.split()
        self.assertEqual((version, tick), (VERSION, "100"))
        return where

    def test_pip_install_into_a_venv(self):
        python = Venv(os.path.join(self.tmp, "pip-venv"))
        result = Run([python, "-m", "pip", "install", "--no-build-isolation", self.source],
                     cwd=self.elsewhere, env=self.env)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        where = self.Imports(python)
        self.assertTrue(where.startswith(os.path.join(self.tmp, "pip-venv")), where)
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(where), "colonysim.pyi")))

    def test_wheel_by_python_build_imports_from_anywhere(self):
        dist = os.path.join(self.tmp, "dist")
        result = Run([PYTHON, "-m", "build", "--no-isolation", "--wheel", "--outdir", dist,
                      self.source], cwd=self.elsewhere, env=self.env)
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        wheels = os.listdir(dist)
        self.assertEqual(len(wheels), 1)
        self.assertTrue(wheels[0].startswith(f"colonysim-{VERSION}-cp3"), wheels[0])
        python = Venv(os.path.join(self.tmp, "wheel-venv"))
        result = Run([python, "-m", "pip", "install", os.path.join(dist, wheels[0])],
                     cwd=self.elsewhere, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.Imports(python)

    def test_an_interpreter_without_numpy_is_told_in_one_line(self):
        # -S: no site-packages, so neither numpy nor pandas, as with another Python on the PATH.
        module_dir = os.path.join(BUILD, "python")
        code = f"import sys; sys.path.insert(0, {module_dir!r}); import colonysim"
        result = Run([PYTHON, "-S", "-c", code], cwd=self.elsewhere, env=self.env)
        self.assertNotEqual(result.returncode, 0)
        last = result.stderr.strip().splitlines()[-1]
        self.assertTrue(last.startswith("ImportError: colonysim needs numpy, which " + PYTHON),
                        result.stderr)
        self.assertIn("No module named 'numpy'", last)
        self.assertNotIn("During handling", result.stderr)
        self.assertNotIn("initialization failed", result.stderr)

    def test_a_python_it_was_not_built_for_is_told_in_one_line(self):
        # Another Python finds the module beside the extension instead, which says what it is.
        module_dir = os.path.join(BUILD, "python")
        alone = os.path.join(self.tmp, "fallback-alone")
        os.makedirs(alone, exist_ok=True)
        shutil.copy(os.path.join(module_dir, "colonysim.py"), alone)
        others = [alone]
        # Other minor versions of Python on this machine (pyenv's, say), where there are some.
        for python in sorted(glob.glob(os.path.expanduser("~/.pyenv/versions/3.*/bin/python3"))):
            version = Run([python, "-c", "import sys; print(sys.version_info[:2] != (3, 11))"])
            if version.returncode == 0 and version.stdout.strip() == "True":
                others.append(python)
        for other in others:
            with self.subTest(python=other):
                python, where = (PYTHON, alone) if other == alone else (other, module_dir)
                code = f"import sys; sys.path.insert(0, {where!r}); import colonysim"
                result = Run([python, "-c", code], cwd=self.elsewhere, env=self.env)
                last = result.stderr.strip().splitlines()[-1]
                self.assertTrue(last.startswith("ImportError: colonysim is built for "),
                                result.stderr)
                self.assertIn("cannot load it", last)
                self.assertNotIn("No module named", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
