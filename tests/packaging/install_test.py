#!/usr/bin/python3
"""The install as a user meets it: `cmake --install` into a prefix that is then moved, and
everything run from the new place, from another working directory: the programs (drive C:
found beside them, or where COLONY_DRIVE_C says), the sweep and plot tools, the manual pages
(lint-clean, and naming exactly the flags --help names), the documentation and the module.

usage: install_test.py BUILD_DIR VERSION BUILT_COLONY"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, VERSION, BUILT_COLONY = sys.argv[1:4]
PROGRAMS = ("colony", "colonyfix", "forage")
PAGES = PROGRAMS + ("colony-sweep", "colony-plot")


def Run(args, **kwargs):
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


def SummaryRow(result):
    # The row without its wall time, which differs from run to run.
    assert result.returncode == 0, result.stderr
    header, row = result.stdout.splitlines()[-2:]
    assert header.endswith(",wall_s"), header
    return row.rsplit(",", 1)[0]


class InstalledPrefix(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="colony-install-")
        first = os.path.join(cls.tmp, "first")
        result = Run(["cmake", "--install", BUILD, "--prefix", first])
        assert result.returncode == 0, result.stdout + result.stderr
        # Moved after the install: nothing may lead back to where it was installed.
        cls.prefix = os.path.join(cls.tmp, "moved")
        os.rename(first, cls.prefix)
        cls.bin = os.path.join(cls.prefix, "bin")
        cls.elsewhere = os.path.join(cls.tmp, "elsewhere")
        os.mkdir(cls.elsewhere)
        cls.env = {k: v for k, v in os.environ.items() if k != "COLONY_DRIVE_C"}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def Program(self, name, args, env=None, **kwargs):
        return Run([os.path.join(self.bin, name)] + args, cwd=self.elsewhere,
                   env=env if env is not None else self.env, **kwargs)

    def DriveC(self, values):
        drive = tempfile.mkdtemp(dir=self.tmp)
        os.makedirs(os.path.join(drive, "apps", "msoffice", "access"))
        with open(os.path.join(drive, "apps", "msoffice", "access", "antdata.dat"), "w") as f:
            f.write(values + "\n")
        return drive

    def test_layout(self):
        for name in PROGRAMS + ("colony-sweep", "colony-plot"):
            self.assertTrue(os.access(os.path.join(self.bin, name), os.X_OK), name)
        share = os.path.join(self.prefix, "share")
        for path in ("colony/drive_c/apps/msoffice/access/antdata.dat", "doc/colony/index.md",
                     "doc/colony/colony.ipynb", "doc/colony/colony.png", "doc/colony/README.md",
                     "doc/colony/copyright"):
            self.assertTrue(os.path.isfile(os.path.join(share, path)), path)
        for page in PAGES:
            self.assertTrue(os.path.isfile(os.path.join(share, "man", "man1", page + ".1.gz")))

    def test_runs_as_the_build_trees_program_with_the_shipped_parameters(self):
        args = ["--headless", "--seed", "2", "--ticks", "500", "--summary"]
        installed = self.Program("colony", args)
        self.assertEqual(SummaryRow(installed), SummaryRow(Run([BUILT_COLONY] + args)))
        # Only the working directory gets the trace file, as ever.
        self.assertTrue(os.path.isfile(os.path.join(self.elsewhere, "trace.dat")))
        version = self.Program("colony", ["--version"])
        self.assertEqual(version.stdout.splitlines()[0], "colony " + VERSION)

    def test_drive_c_from_the_environment(self):
        hunters = "500 500 1200 2000 75 150 200 100 20 3 40"
        drive = self.DriveC(hunters)
        args = ["--headless", "--seed", "3", "--ticks", "400", "--summary"]
        pointed = self.Program("colony", args, env=dict(self.env, COLONY_DRIVE_C=drive))
        params = os.path.join(drive, "apps", "msoffice", "access", "antdata.dat")
        self.assertEqual(SummaryRow(pointed),
                         SummaryRow(Run([BUILT_COLONY] + args + ["--params", params])))
        self.assertNotEqual(SummaryRow(pointed), SummaryRow(self.Program("colony", args)))
        cases = [  # (COLONY_DRIVE_C, exit code): missing directories are the reader's own errors
            (os.path.join(self.tmp, "no-such-drive"), 3),
            (self.DriveC("500 500 x"), 106),
            ("", 0),  # empty: as if unset, the installed drive C:
        ]
        for value, code in cases:
            with self.subTest(value=value):
                result = self.Program("colony", ["--headless", "--ticks", "1"],
                                      env=dict(self.env, COLONY_DRIVE_C=value))
                self.assertEqual(result.returncode, code, result.stderr)

    def test_sweep_and_plot_tools_use_the_installed_programs(self):
        out = os.path.join(self.elsewhere, "sweep")
        result = self.Program("colony-sweep", ["--set", "HunterLifeSpan=600,1000", "--runs", "2",
                                               "--ticks", "100", "--jobs", "2", out])
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "sweep.json")) as f:
            self.assertIn(os.path.join(self.bin, "colony"), f.read())
        with open(os.path.join(out, "sweep.csv")) as f:
            # The header and 4 rows, after the '#' lines of where the table came from.
            self.assertEqual(len([l for l in f.read().splitlines() if not l.startswith("#")]), 5)
        stats = os.path.join(self.elsewhere, "run.csv")
        self.assertEqual(self.Program("colony", ["--headless", "--seed", "1", "--ticks", "50",
                                                 "--stats", stats]).returncode, 0)
        picture = os.path.join(self.elsewhere, "run.svg")
        result = self.Program("colony-plot", ["-o", picture, stats])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.getsize(picture) > 0)

    def test_manual_pages_are_clean_and_name_the_flags_of_help(self):
        man1 = os.path.join(self.prefix, "share", "man", "man1")
        for page in PAGES:
            with self.subTest(page=page):
                lint = Run(["mandoc", "-T", "lint", "-W", "warning",
                            os.path.join(man1, page + ".1.gz")])
                self.assertEqual(lint.stdout + lint.stderr, "")
                self.assertEqual(lint.returncode, 0)
        for program in PROGRAMS:
            with self.subTest(program=program):
                with gzip.open(os.path.join(man1, program + ".1.gz"), "rt") as f:
                    text = f.read()
                options = text.split(".SH OPTIONS", 1)[1].split(".SH FILES", 1)[0]
                # Each flag is the tag of a .TP entry: ".B \-\-headless", ".BI "\-\-seed " N".
                in_page = [m.replace("\\-", "-") for m in
                           re.findall(r'^\.TP\n\.BI? "?((?:\\-)+[a-z\\-]+)', options, re.M)]
                usage = self.Program(program, ["--help"]).stdout
                in_help = re.findall(r"^  (--[a-z-]+)", usage, re.M)
                self.assertEqual(in_page, in_help)
                self.assertIn('"colony ' + VERSION + '"', text)
                # What the program refuses is said, not listed among its options.
                for flag in set(re.findall(r"^  (--[a-z-]+)", Run([BUILT_COLONY, "--help"]).stdout,
                                           re.M)) - set(in_help):
                    self.assertIn(flag.replace("-", "\\-") + " is not taken by " + program, options)

    def test_module_from_the_prefix(self):
        sites = [os.path.join(root) for root, _, files in os.walk(self.prefix)
                 if any(f.startswith("colonysim.") and f.endswith(".so") for f in files)]
        self.assertEqual(len(sites), 1)
        code = "import colonysim; print(colonysim.__version__, colonysim.__file__)"
        result = Run(["/usr/bin/python3", "-c", code], cwd=self.elsewhere,
                     env=dict(self.env, PYTHONPATH=sites[0]))
        self.assertEqual(result.returncode, 0, result.stderr)
        version, where = result.stdout.split()
        self.assertEqual(version, VERSION)
        self.assertTrue(where.startswith(self.prefix))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
